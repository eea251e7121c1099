#pragma once

#include "AVAudioUnit.h"

#include <memory>

// The platform's time-pitch effect as a node: `rate` (1/32 ... 32) changes the speed, `pitch` (cents,
// -2400 ... 2400) the pitch, independently; `overlap` (3 ... 32) the analysis windows' overlap. The unit clamps;
// bypass passes the input unchanged.
class AVAudioUnitTimePitch : public AVAudioUnitEffect {
public:
    AVAudioUnitTimePitch();
    static std::shared_ptr<AVAudioUnitTimePitch> make() { return std::make_shared<AVAudioUnitTimePitch>(); }

    float rate() const;
    void setRate(float rate);
    float pitch() const;
    void setPitch(float cents);
    float overlap() const;
    void setOverlap(float overlap);

    const char* className() const override { return "AVAudioUnitTimePitch"; }
};
