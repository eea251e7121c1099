/*
 * Builds the wheels scene in a lambda set by the constructor and ties its segments and two
 * steppers to the conductor. Loading the view sets the routing segment, the stepper limits and the
 * callbacks; each appearance then writes the bend ranges into the steppers. A later change goes
 * from the control through the delegate to its conductor, while the stored fields stay as they
 * were handed in.
 */
#include "PopUpMODController.h"

#include "Conductor.h"
#include "PopUpCloseButton.h"
#include "PopUpFrame.h"
#include "ScreenStyle.h"
#include "Stepper.h"
#include "UILabel.h"
#include "UISegmentedControl.h"

namespace {

void addCaption(UIView& scene, const CGRect& frame, const std::string& text) {
    auto label = std::make_shared<UILabel>(frame);
    label->setText(text);
    label->setFont(ScreenStyle::captionFont(18));
    label->setTextColor(ScreenStyle::caption());
    scene.addSubview(label);
}

}  // namespace

PopUpMODController::PopUpMODController() {
    // The scene needs shared_from_this, so the builder may run only once a shared_ptr owns the
    // controller.
    setViewBuilder([](UIViewController& controller) {
        auto& popUp = static_cast<PopUpMODController&>(controller);
        auto scene = PopUpFrame::build("WHEELS", sceneWidth, sceneHeight);
        addCaption(*scene, {24, 60, 300, 28}, "Mod Wheel Routing");
        auto segment = std::make_shared<UISegmentedControl>(std::vector<std::string>{"Vibrato", "None"});
        segment->setFrame(CGRect(24, 92, sceneWidth - 48, 40));
        segment->addTarget(std::static_pointer_cast<PopUpMODController>(popUp.shared_from_this()),
                           &PopUpMODController::routingValueDidChange, UIControlEvents::valueChanged);
        scene->addSubview(segment);
        addCaption(*scene, {24, 160, 200, 37}, "Pitch Bend Up");
        // Right-aligned: 380 - 133 = 247, and 247 + 109 ends at 356, leaving the same margin of 24
        // as on the left.
        auto upper = std::make_shared<Stepper>(CGRect(sceneWidth - 133, 160, 109, 37));
        scene->addSubview(upper);
        addCaption(*scene, {24, 220, 200, 37}, "Pitch Bend Down");
        auto lower = std::make_shared<Stepper>(CGRect(sceneWidth - 133, 220, 109, 37));
        scene->addSubview(lower);
        PopUpCloseButton::add(*scene, popUp, &PopUpMODController::closeButton);
        // The order follows the Outlets members; the two steppers have the same type, so a swap
        // would compile and exchange the bend directions.
        popUp.connectOutlets({segment, upper, lower});
        return scene;
    });
}

void PopUpMODController::viewDidLoad() {
    UIViewController::viewDidLoad();
    std::weak_ptr<UIViewController> weak = weak_from_this();
    // Callbacks hold the controller weakly, so a stepper can't keep it alive and a late call does
    // nothing.
    auto with = [weak](void (PopUpMODController::*changed)(double)) {
        return [weak, changed](double value) {
            if (auto me = std::static_pointer_cast<PopUpMODController>(weak.lock())) ((*me).*changed)(value);
        };
    };
    // The stored destination doubles as the segment index: 0 is Vibrato and 1 is None, the cases
    // routingValueDidChange switches on.
    if (auto segment = outlets_.modWheelSegment.lock()) segment->setSelectedSegmentIndex(int(modWheelDestination_));
    if (auto upper = outlets_.bendUpperRangeStepper.lock()) {
        upper->setMinValue(0);
        upper->setMaxValue(widestBend);
        upper->setCallback(with(&PopUpMODController::upperRangeChanged));
    }
    if (auto lower = outlets_.bendLowerRangeStepper.lock()) {
        lower->setMinValue(-widestBend);
        lower->setMaxValue(0);
        lower->setCallback(with(&PopUpMODController::lowerRangeChanged));
    }
}

void PopUpMODController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    if (auto upper = outlets_.bendUpperRangeStepper.lock()) upper->setValue(double(pitchBendUpperSemitones_));
    if (auto lower = outlets_.bendLowerRangeStepper.lock()) lower->setValue(double(pitchBendLowerSemitones_));
}

void PopUpMODController::upperRangeChanged(double value) {
    auto target = delegate();
    if (!target) return;
    // The save below runs even when the delegate has no conductor to write to.
    if (const auto& conductor = target->conductor()) conductor->setPitchBendUpperSemitones(float(value));
    target->collectAndSaveAppSettings();
}

// A stepper value of -3 reaches the conductor as 3.
void PopUpMODController::lowerRangeChanged(double value) {
    auto target = delegate();
    if (!target) return;
    // Shown negative, kept as a positive number of semitones.
    if (const auto& conductor = target->conductor()) conductor->setPitchBendLowerSemitones(float(-value));
    target->collectAndSaveAppSettings();
}

void PopUpMODController::routingValueDidChange(UIControl&) {
    auto target = delegate();
    auto segment = outlets_.modWheelSegment.lock();
    // Reads the outlet, not the sender, and gives up unless delegate, segment and conductor are
    // all there; an index outside the two cases changes nothing.
    if (!target || !segment) return;
    const auto& conductor = target->conductor();
    if (!conductor) return;
    switch (segment->selectedSegmentIndex()) {
    case 0: conductor->setModwheelDest(ModwheelDestination::vibrato); break;
    case 1:
        conductor->setModwheelDest(ModwheelDestination::noDestination);
        // A wheel held up stops acting at once.
        conductor->subhowl()->setVibratoDepth(0);
        break;
    default: break;
    }
}

void PopUpMODController::closeButton() { dismiss(true); }
