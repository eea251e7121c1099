#pragma once

#include "AVAudioUnit.h"

#include <memory>

// The platform's delay effect as a node: its four settings are the built-in delay unit's parameters, set and
// read through the unit (clamped there: delay time 0 ... 2 s, feedback -100 ... 100 %, low-pass cutoff
// 10 Hz ... half the sample rate, wet/dry mix 0 ... 100 %).
class AVAudioUnitDelay : public AVAudioUnitEffect {
public:
    AVAudioUnitDelay();
    static std::shared_ptr<AVAudioUnitDelay> make() { return std::make_shared<AVAudioUnitDelay>(); }

    // Seconds.
    double delayTime() const;
    void setDelayTime(double seconds);
    // Percent.
    float feedback() const;
    void setFeedback(float percent);
    // Hertz.
    float lowPassCutoff() const;
    void setLowPassCutoff(float hertz);
    // Percent: 0 only the input, 100 only the echoes.
    float wetDryMix() const;
    void setWetDryMix(float percent);

    const char* className() const override { return "AVAudioUnitDelay"; }

private:
    float get(AudioUnitParameterID id) const;
    void set(AudioUnitParameterID id, float value);
};
