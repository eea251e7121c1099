/*
 * Adds a learn state to the draggable knob. In learn mode a touch flips the active state, which
 * restyles the overlay's border, and turning active also posts the notification and runs the learn
 * callback. The overlay appears only once addHotspot has added it.
 */
#include "MIDIKnob.h"

#include "LocalNotificationCenter.h"

namespace {
constexpr CGColor learningBorder{62.0 / 255, 62.0 / 255, 67.0 / 255, 1};
constexpr CGColor activeBorder{116.0 / 255, 159.0 / 255, 185.0 / 255, 1};
}  // namespace

MIDIKnob::MIDIKnob(const CGRect& frame) : Knob(frame) {}

MIDIKnob::MIDIKnob(const NSCoder& coder) : Knob(coder) {}

void MIDIKnob::addHotspot() {
    hotspotView_ = std::make_shared<UIView>(CGRect(0, 0, bounds().width(), bounds().height()));
    // The colour is chosen once, so the controller number must be set before this call.
    hotspotView_->setBackgroundColor(midiCC_ == 255 ? unassignedHotspotColor()
                                                    : UIColor(222.0 / 255, 232.0 / 255, 234.0 / 255, 0.5));
    hotspotView_->layer().setBorderColor(learningBorder);
    hotspotView_->layer().setBorderWidth(2);
    hotspotView_->layer().setCornerRadius(10);
    // Touches on the overlay reach the knob underneath.
    hotspotView_->setUserInteractionEnabled(false);
    addSubview(hotspotView_);
    hasHotSpot_ = true;
}

void MIDIKnob::setIsActive(bool active) {
    isActive_ = active;
    // The member starts as an empty view, so this also works before addHotspot.
    hotspotView_->layer().setBorderColor(active ? activeBorder : learningBorder);
    hotspotView_->layer().setBorderWidth(active ? 3 : 2);
    if (active) LocalNotificationCenter::shared()->postMIDIKnobTouched();
}

void MIDIKnob::touchesBegan(const UITouchSet& touches, UIEvent* event) {
    // The base must record the location first, or the next drag would jump from an old one.
    Knob::touchesBegan(touches, event);
    if (!midiLearnMode_) return;
    setIsActive(!isActive_);
    if (isActive_) midiLearnCallback_();
}
