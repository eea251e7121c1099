/*
 * Fills a titled pop-over frame with three captioned segment rows, a keyboard picture and two
 * buttons, at fixed heights from top to bottom. The segments report changes straight to the
 * controller's methods, the buttons go through callbacks that hold it weakly. The controller
 * receives its outlets last, when the views it is to fill in are in the scene.
 */
#include "KeySettingsScene.h"

#include <string>
#include <vector>

#include "PopUpFrame.h"
#include "PopUpKeySettingsController.h"
#include "PresetUIButton.h"
#include "SceneButton.h"
#include "ScreenStyle.h"
#include "UIImage.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "UISegmentedControl.h"

namespace {

constexpr double width = PopUpKeySettingsController::sceneWidth;
constexpr double side = 24;

void caption(UIView& scene, double y, const std::string& text) {
    auto label = std::make_shared<UILabel>(CGRect(side, y, width - 2 * side, 20));
    label->setText(text);
    label->setFont(ScreenStyle::captionFont(15));
    label->setTextColor(ScreenStyle::dimCaption());
    scene.addSubview(label);
}

// Makes one row across the scene's width less the margins and ties its valueChanged event to
// `action`. No segment is selected here: the caller or the controller has to do that.
std::shared_ptr<UISegmentedControl> segments(UIView& scene, double y, std::vector<std::string> titles,
                                             const std::shared_ptr<PopUpKeySettingsController>& controller,
                                             void (PopUpKeySettingsController::*action)(UIControl&)) {
    auto control = std::make_shared<UISegmentedControl>(std::move(titles));
    control->setFrame({side, y, width - 2 * side, 32});
    control->addTarget(controller, action, UIControlEvents::valueChanged);
    scene.addSubview(control);
    return control;
}

}  // namespace

std::shared_ptr<UIView> KeySettingsScene::build(PopUpKeySettingsController& controller) {
    // The controller must already be owned by a shared_ptr, or shared_from_this throws; a
    // controller on the stack cannot be passed in.
    auto self = std::static_pointer_cast<PopUpKeySettingsController>(controller.shared_from_this());
    auto scene = PopUpFrame::build("KEYBOARD", width, PopUpKeySettingsController::sceneHeight);
    PopUpKeySettingsController::Outlets outlets;

    // Each row takes 60 points: a caption of 20, its segments 22 below the caption's top and 32
    // high, then 6 free. The third row ends at 190 + 32 = 222, 10 points above the picture.
    caption(*scene, 48, "Octaves");
    outlets.octaveRangeSegment =
        segments(*scene, 70, {"1", "2", "3", "4"}, self, &PopUpKeySettingsController::octaveRangeDidChange);
    caption(*scene, 108, "Note names");
    outlets.labelModeSegment = segments(*scene, 130, {"None", "C Keys", "White Keys"}, self,
                                        &PopUpKeySettingsController::keyLabelDidChange);
    caption(*scene, 168, "Keys");
    auto mode = segments(*scene, 190, {"Light", "Dark"}, self, &PopUpKeySettingsController::keyboardModeDidChange);
    // Segment 0 is Light, which agrees with the light keys' picture set below; change one and the
    // other must change with it.
    mode->setSelectedSegmentIndex(0);
    outlets.keyboardModeSegment = mode;

    auto picture = std::make_shared<UIImageView>(UIImage::named(PopUpKeySettingsController::lightKeysImage));
    picture->setFrame({(width - 300) / 2, 232, 300, 90});
    picture->setContentMode(UIViewContentMode::scaleAspectFit);
    scene->addSubview(picture);
    outlets.keyboardImage = picture;

    std::weak_ptr<PopUpKeySettingsController> weak = self;
    SceneButton::add(*scene, {side, 336, 150, 40}, "Info")->setCallback([weak](double) {
        if (auto me = weak.lock()) me->infoButton();
    });
    SceneButton::add(*scene, {width - side - 150, 336, 150, 40}, "Close")->setCallback([weak](double) {
        if (auto me = weak.lock()) me->closeButton();
    });
    controller.connectOutlets(outlets);
    return scene;
}
