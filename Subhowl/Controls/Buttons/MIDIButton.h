/*
 * Adds plain storage for assignment numbers, two flags and a view to the toggle; the setters only
 * assign, so they neither redraw nor report.
 */
#pragma once

#include <cstdint>
#include <memory>

#include "ToggleButton.h"

// A toggle with room for MIDI-learn assignments; nothing reads them yet.
class MIDIButton : public ToggleButton {
public:
    using ToggleButton::ToggleButton;

    // 255 is none.
    std::uint8_t midiCC() const { return midiCC_; }
    void setMidiCC(std::uint8_t cc) { midiCC_ = cc; }
    std::uint8_t midiPC() const { return midiPC_; }
    void setMidiPC(std::uint8_t pc) { midiPC_ = pc; }
    std::uint8_t midiControlNote() const { return midiControlNote_; }
    void setMidiControlNote(std::uint8_t note) { midiControlNote_ = note; }
    bool midiLearnMode() const { return midiLearnMode_; }
    void setMidiLearnMode(bool on) { midiLearnMode_ = on; }
    bool isActive() const { return isActive_; }
    void setIsActive(bool active) { isActive_ = active; }
    // Refers to the member itself, so a caller that may outlive the button must copy the pointer.
    const std::shared_ptr<UIView>& hotspotView() const { return hotspotView_; }

private:
    // MIDI data bytes run from 0 to 127, so 255 can't match a real number.
    std::uint8_t midiCC_ = 255, midiPC_ = 255, midiControlNote_ = 255;
    bool midiLearnMode_ = false;
    bool isActive_ = false;
    std::shared_ptr<UIView> hotspotView_ = std::make_shared<UIView>();
};
