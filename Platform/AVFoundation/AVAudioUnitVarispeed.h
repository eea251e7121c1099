#pragma once

#include "AVAudioUnit.h"

#include <memory>

// The platform's varispeed effect as a node: one rate (0.25 ... 4, clamped by the unit) that changes speed and
// pitch together; bypass passes the input unchanged.
class AVAudioUnitVarispeed : public AVAudioUnitEffect {
public:
    AVAudioUnitVarispeed();
    static std::shared_ptr<AVAudioUnitVarispeed> make() { return std::make_shared<AVAudioUnitVarispeed>(); }

    float rate() const;
    void setRate(float rate);

    const char* className() const override { return "AVAudioUnitVarispeed"; }
};
