/*
 * Copies three stored settings into segmented controls once the view has loaded, then turns each
 * segment change back into a stored value and passes the full set to the delegate. The fields have
 * to be filled before the view loads, because their setters leave the controls alone. Controls and
 * delegate are held weakly, so whatever is gone is skipped.
 */
#include "PopUpKeySettingsController.h"

#include <limits>

#include "KeySettingsScene.h"
#include "UIStoryboard.h"
#include "UIImage.h"
#include "UIImageView.h"
#include "UISegmentedControl.h"

namespace {

// A value the segments have no place for selects none.
int segmentIndex(std::int64_t value) {
    // The range check comes before the narrowing cast, so a huge 64-bit value can't wrap into a
    // valid index; an octave range of 0 arrives as -1 and selects nothing.
    return value < 0 || value > std::numeric_limits<int>::max() ? UISegmentedControl::noSegment : int(value);
}

int selectedIndex(UIControl& sender) { return static_cast<UISegmentedControl&>(sender).selectedSegmentIndex(); }

}  // namespace

PopUpKeySettingsController::PopUpKeySettingsController() {
    setViewBuilder([](UIViewController& controller) {
        return KeySettingsScene::build(static_cast<PopUpKeySettingsController&>(controller));
    });
}

void PopUpKeySettingsController::viewDidLoad() {
    UIViewController::viewDidLoad();
    view()->layer().setBorderWidth(2);
    view()->layer().setBorderColor(CGColor{17.0 / 255, 17.0 / 255, 17.0 / 255, 1});
    // Octaves count from 1 and segments from 0: the default range of 2 selects segment 1, and
    // octaveRangeDidChange adds the 1 back.
    if (auto octaves = outlets_.octaveRangeSegment.lock()) octaves->setSelectedSegmentIndex(segmentIndex(octaveRange_ - 1));
    if (auto labels = outlets_.labelModeSegment.lock()) labels->setSelectedSegmentIndex(segmentIndex(labelMode_));
    // A light keyboard keeps what the scene shows.
    if (darkMode_) {
        showKeyboardImage(darkKeysImage);
        // Segment 1 is the dark look, the same index keyboardModeDidChange tests for.
        if (auto mode = outlets_.keyboardModeSegment.lock()) mode->setSelectedSegmentIndex(1);
    }
}

void PopUpKeySettingsController::viewDidLayoutSubviews() {
    UIViewController::viewDidLayoutSubviews();
    NSStringAttributes attributes;
    attributes.font = UIFont::make("Avenir Next Condensed", 16);
    for (const auto& outlet : {outlets_.labelModeSegment, outlets_.keyboardModeSegment, outlets_.octaveRangeSegment})
        if (auto segment = outlet.lock()) segment->setTitleTextAttributes(attributes, UIControlState::normal);
}

void PopUpKeySettingsController::octaveRangeDidChange(UIControl& sender) {
    octaveRange_ = selectedIndex(sender) + 1;
    tellDelegate();
}

void PopUpKeySettingsController::keyLabelDidChange(UIControl& sender) {
    labelMode_ = selectedIndex(sender);
    tellDelegate();
}

void PopUpKeySettingsController::keyboardModeDidChange(UIControl& sender) {
    darkMode_ = selectedIndex(sender) == 1;
    showKeyboardImage(darkMode_ ? darkKeysImage : lightKeysImage);
    tellDelegate();
}

void PopUpKeySettingsController::closeButton() { dismiss(true); }

void PopUpKeySettingsController::infoButton() {
    // Without a storyboard, or with one that lacks this segue, the press does nothing.
    if (auto board = storyboard(); board && board->hasSegue(KeySettingsScene::infoSegue))
        performSegue(KeySettingsScene::infoSegue);
}

void PopUpKeySettingsController::tellDelegate() const {
    if (auto target = delegate()) target->keySettingsDidChange(octaveRange_, labelMode_, darkMode_);
}

void PopUpKeySettingsController::showKeyboardImage(const char* name) const {
    if (auto image = outlets_.keyboardImage.lock()) image->setImage(UIImage::named(name));
}
