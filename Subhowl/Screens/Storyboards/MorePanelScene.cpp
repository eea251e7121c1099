/*
 * Puts the more panel together as the main panel is: pieces from ParameterPanelScene at positions
 * in the pad's points, outlets handed over at the end. The bit-depth selector is made here, so its
 * frame and its font size are converted by hand.
 */
#include "MorePanelScene.h"

#include "FittingView.h"
#include "MoreController.h"
#include "ParameterPanelScene.h"
#include "ScreenStyle.h"
#include "UISegmentedControl.h"

std::shared_ptr<UIView> MorePanelScene::build(MoreController& controller, bool phone) {
    const ParameterPanelScene S(phone);
    auto view = S.ground();
    auto& panel = *view->content();
    MoreController::Outlets o;
    o.vuMeterLeft = S.meter(panel, CGRect(24, 40, 36, 360));
    o.vuMeterRight = S.meter(panel, CGRect(964, 40, 36, 360));

    o.fineTuneKnob = S.knob(panel, {180, 110}, "TUNE");
    o.cutoffKnob = S.knob(panel, {340, 110}, "CUTOFF");
    o.rezKnob = S.knob(panel, {500, 110}, "RESONANCE");
    o.attackKnob = S.knob(panel, {660, 110}, "ATTACK");
    o.releaseKnob = S.knob(panel, {820, 110}, "RELEASE");
    o.limiterToggle = S.toggle(panel, {160, 300}, "SMASH");
    o.limiterSmashKnob = S.knob(panel, {300, 300}, "SMASH AMOUNT");
    o.crushToggle = S.toggle(panel, {450, 300}, "CRUSH");
    o.crushRateKnob = S.knob(panel, {590, 300}, "CRUSH RATE");

    auto selector = std::make_shared<UISegmentedControl>(std::vector<std::string>{"6", "8", "12", "16"});
    // Its middle is at 280 + 40 / 2 = 300, the height of the second row's controls, and so stays
    // in line with them on the phone, where 300 becomes 128.
    selector->setFrame(S.place(CGRect(700, 280, 220, 40)));
    NSStringAttributes attributes;
    attributes.font = ScreenStyle::captionFont(S.fontSize(18));
    attributes.foregroundColor = ScreenStyle::caption();
    selector->setTitleTextAttributes(attributes);
    panel.addSubview(selector);
    S.caption(panel, CGRect(700, 326, 220, 24), "BITS");
    std::weak_ptr<UIViewController> weak = controller.weak_from_this();
    selector->addTarget([weak](UIControl& sender, UIEvent*) {
        // The cast holds because this handler is added to the selector alone, so the sender is a
        // UISegmentedControl.
        if (auto self = std::static_pointer_cast<MoreController>(weak.lock()))
            self->bitRateDidChange(static_cast<UISegmentedControl&>(sender));
    }, UIControlEvents::valueChanged);
    o.bitRateSegmentControl = selector;
    controller.connectOutlets(o);
    return view;
}
