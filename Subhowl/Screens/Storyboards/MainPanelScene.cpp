/*
 * Puts the main panel together from ParameterPanelScene's pieces, with positions written in the
 * pad's points and converted there for the phone. Knobs, switches and meters convert their own
 * positions; the name label and the arrows are made here, so their frames have to go through
 * place() first. The outlets are collected along the way and handed over in one call at the end.
 */
#include "MainPanelScene.h"

#include "FittingView.h"
#include "MainController.h"
#include "ParameterPanelScene.h"
#include "ScreenStyle.h"
#include "UIButton.h"
#include "UILabel.h"
#include "VUMeter.h"

namespace {

std::shared_ptr<UIButton> arrow(UIView& panel, const CGRect& frame, const std::string& title) {
    auto button = std::make_shared<UIButton>(frame);
    button->setTitle(title);
    button->setTitleColor(ScreenStyle::caption());
    panel.addSubview(button);
    return button;
}

}  // namespace

std::shared_ptr<UIView> MainPanelScene::build(MainController& controller, bool phone) {
    const ParameterPanelScene S(phone);
    auto view = S.ground();
    // The controls go into the ground's content, not the ground itself, or they would be neither
    // scaled nor kept clear of the insets. `view` owns the content, so the reference holds as long
    // as `view` does.
    auto& panel = *view->content();
    MainController::Outlets o;
    o.vuMeterLeft = S.meter(panel, CGRect(24, 40, 36, 360));
    o.vuMeterRight = S.meter(panel, CGRect(964, 40, 36, 360));

    o.masterVolumeKnob = S.knob(panel, {180, 110}, "VOLUME");
    o.lengthKnob = S.knob(panel, {340, 110}, "LENGTH");
    o.modDepthKnob = S.knob(panel, {500, 110}, "MOD DEPTH");
    o.modTimeKnob = S.knob(panel, {660, 110}, "MOD TIME");
    o.glideTime = S.knob(panel, {820, 110}, "GLIDE");
    o.superSutainToggle = S.toggle(panel, {180, 300}, "SUPER SUSTAIN");
    o.ampToggle = S.toggle(panel, {340, 300}, "AMP");
    o.ampDistortionKnob = S.knob(panel, {500, 300}, "DISTORTION");

    auto name = std::make_shared<UILabel>(S.place(CGRect(660, 270, 220, 40)));
    name->setText("Sound");
    name->setFont(ScreenStyle::displayFont(S.fontSize(24)));
    name->setTextColor(ScreenStyle::displayText());
    name->setBackgroundColor(ScreenStyle::display());
    name->setTextAlignment(NSTextAlignment::center);
    panel.addSubview(name);
    o.soundSourceLabel = name;
    S.caption(panel, CGRect(660, 316, 220, 24), "SOUND");
    // In the middle under the name: 752 + 36 / 2 = 770 = 660 + 220 / 2. Move the name and this has
    // to move with it.
    auto tiny = S.meter(panel, CGRect(752, 346, 36, 76));
    tiny->setHidden(true);
    o.tinyVULeft = tiny;

    std::weak_ptr<UIViewController> weak = controller.weak_from_this();
    // Turns a controller method into a touch handler. The handler keeps a weak pointer and the
    // method's address, so it does nothing once the controller is gone.
    auto act = [weak](void (MainController::*action)()) {
        return [weak, action](UIControl&, UIEvent*) {
            if (auto self = std::static_pointer_cast<MainController>(weak.lock())) (self.get()->*action)();
        };
    };
    arrow(panel, S.place(CGRect(610, 270, 44, 40)), "<")->addTarget(act(&MainController::leftButtonPressed),
                                                           UIControlEvents::touchUpInside);
    arrow(panel, S.place(CGRect(886, 270, 44, 40)), ">")->addTarget(act(&MainController::rightButtonPressed),
                                                           UIControlEvents::touchUpInside);
    controller.connectOutlets(o);
    return view;
}
