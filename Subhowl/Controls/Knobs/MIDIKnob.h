#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "Knob.h"
#include "ParameterController.h"

// A knob bound to an instrument parameter, with the MIDI-learn overlay: while the main screen's learn mode is on,
// a touch makes the knob active (waiting for a controller; "MIDIKnobTouched" is posted) and a second touch makes
// it inactive again. The knob can be dragged in every state; the overlay never takes a touch from it.
class MIDIKnob : public Knob, public ParameterController {
public:
    explicit MIDIKnob(const CGRect& frame);
    explicit MIDIKnob(const NSCoder& coder);

    const std::function<void(double)>& callback() const override { return ControlCallback::callback(); }
    void setCallback(std::function<void(double)> callback) override {
        ControlCallback::setCallback(std::move(callback));
    }

    bool midiLearnMode() const { return midiLearnMode_; }
    void setMidiLearnMode(bool on) { midiLearnMode_ = on; }
    bool isActive() const { return isActive_; }
    // Shows the state on the overlay's border; becoming active posts "MIDIKnobTouched" (every assignment of true).
    void setIsActive(bool active);
    bool hasHotSpot() const { return hasHotSpot_; }
    void setHasHotSpot(bool has) { hasHotSpot_ = has; }
    const std::shared_ptr<UIView>& hotspotView() const { return hotspotView_; }
    // The controller number the overlay stands for; 255 is none.
    std::uint8_t midiCC() const { return midiCC_; }
    void setMidiCC(std::uint8_t cc) { midiCC_ = cc; }
    // Called when a touch makes the knob active.
    void setMidiLearnCallback(std::function<void()> callback) {
        midiLearnCallback_ = callback ? std::move(callback) : [] {};
    }

    // The overlay's ground while no controller is assigned (fainter than an assigned one's).
    static constexpr UIColor unassignedHotspotColor() { return UIColor(222.0 / 255, 232.0 / 255, 234.0 / 255, 0.1977); }

    // Lays the learn overlay over the knob, topmost.
    void addHotspot();

    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;

private:
    bool midiLearnMode_ = false;
    bool isActive_ = false;
    bool hasHotSpot_ = false;
    std::shared_ptr<UIView> hotspotView_ = std::make_shared<UIView>();
    std::uint8_t midiCC_ = 255;
    std::function<void()> midiLearnCallback_ = [] {};
};
