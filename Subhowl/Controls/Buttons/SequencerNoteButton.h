#pragma once

#include "ControlCallback.h"
#include "NSCoder.h"
#include "UILabel.h"

// A step of a sequencer row as a label: a touch switches it on (lighter) or off (darker) and reports the value.
// Storyboards only.
class SequencerNoteButton : public UILabel, public ControlCallback {
public:
    explicit SequencerNoteButton(const NSCoder& coder);

    double value() const { return value_; }
    void setValue(double value) { value_ = value; }
    bool isActive() const { return isActive_; }
    void setIsActive(bool active) { isActive_ = active; }

    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;

private:
    double value_ = 0;
    bool isActive_ = false;
};
