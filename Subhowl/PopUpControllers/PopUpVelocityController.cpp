/*
 * Builds the velocity pop-over's scene in code and keeps the segments, the description line and
 * the stored mode in step. The view builder hands the segments and label over as outlets, and
 * viewDidLoad then shows the mode stored by that time. A change of segment stores the new mode,
 * rewrites the description and tells the delegate.
 */
#include "PopUpVelocityController.h"

#include "PopUpCloseButton.h"
#include "PopUpFrame.h"
#include "ScreenStyle.h"
#include "UIFont.h"
#include "UILabel.h"
#include "UISegmentedControl.h"

PopUpVelocityController::PopUpVelocityController() {
    // The scene is built in a callback because shared_from_this() would throw in the constructor,
    // where no shared pointer owns the controller yet.
    setViewBuilder([](UIViewController& controller) {
        auto& popUp = static_cast<PopUpVelocityController&>(controller);
        auto scene = PopUpFrame::build("VELOCITY", sceneWidth, sceneHeight);
        auto segment = std::make_shared<UISegmentedControl>(std::vector<std::string>{"Fixed", "Normal", "Inverted"});
        segment->setFrame(CGRect(24, 70, sceneWidth - 48, 40));
        segment->addTarget(std::static_pointer_cast<PopUpVelocityController>(popUp.shared_from_this()),
                           &PopUpVelocityController::velocityDidChange, UIControlEvents::valueChanged);
        scene->addSubview(segment);
        auto label = std::make_shared<UILabel>(CGRect(24, 130, sceneWidth - 48, 120));
        label->setNumberOfLines(0);
        label->setFont(ScreenStyle::captionFont(20));
        label->setTextColor(ScreenStyle::caption());
        label->setTextAlignment(NSTextAlignment::center);
        scene->addSubview(label);
        PopUpCloseButton::add(*scene, popUp, &PopUpVelocityController::closeButton);
        // The outlets are weak, so the scene's view tree has to keep the segments and label alive
        // once these local pointers go.
        popUp.connectOutlets({segment, label});
        return scene;
    });
}

std::string PopUpVelocityController::description(KeyboardVelocitySetting setting) {
    switch (setting) {
    case KeyboardVelocitySetting::normal:
        return "Keyboard will trigger higher velocities the further DOWN you tap on a key";
    case KeyboardVelocitySetting::inverted:
        return "Keyboard will trigger higher velocities the further UP you tap on a key";
    // Fixed leaves the switch and shares the last return with a value outside the three cases, so
    // some text comes back whatever is passed.
    case KeyboardVelocitySetting::fixed:
        break;
    }
    return "Keyboard will play the same velocity when you tap it different places";
}

void PopUpVelocityController::viewDidLoad() {
    UIViewController::viewDidLoad();
    view()->layer().setBorderWidth(2);
    view()->layer().setBorderColor(CGColor{17.0 / 255, 17.0 / 255, 17.0 / 255, 1});
    // The enum's number is used as the segment index, so fixed, normal and inverted must be 0, 1
    // and 2, matching the titles and the cases in velocityDidChange.
    velocitySegment()->setSelectedSegmentIndex(int(velocitySetting_));
    velocityDescriptionLabel()->setText(description(velocitySetting_));
}

void PopUpVelocityController::viewDidLayoutSubviews() {
    NSStringAttributes attributes;
    attributes.font = UIFont::make("Avenir Next Condensed", 16);
    velocitySegment()->setTitleTextAttributes(attributes, UIControlState::normal);
}

void PopUpVelocityController::velocityDidChange(UIControl&) {
    switch (velocitySegment()->selectedSegmentIndex()) {
    case 2: velocitySetting_ = KeyboardVelocitySetting::inverted; break;
    case 1: velocitySetting_ = KeyboardVelocitySetting::normal; break;
    // Takes index 0, and also the -1 that UIKit gives when no segment is selected.
    default: velocitySetting_ = KeyboardVelocitySetting::fixed; break;
    }
    velocityDescriptionLabel()->setText(description(velocitySetting_));
    // The mode is stored before this call, so a delegate that reads velocitySetting() back gets
    // the new one.
    if (auto target = delegate()) target->velocitySettingDidChange(velocitySetting_);
}

void PopUpVelocityController::closeButton() { dismiss(true); }
