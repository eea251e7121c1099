#pragma once

#include "Stepper.h"

// The MIDI channel stepper: 0 stands for all channels and shows as "∞".
class ChannelStepper : public Stepper {
public:
    using Stepper::Stepper;

    std::string shownText() const override;
    void draw(const CGRect& rect) override;
};
