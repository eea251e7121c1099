#pragma once

#include "SXGeneratorAudioUnitBase.h"

#include <atomic>

// The oscillator's unit: a generator (no input bus) with "frequency", "amplitude", "detuningOffset" and
// "detuningMultiplier" (addresses 0 ... 3, each at its default); the ramp duration, address 4, is reached by
// address only. Its kernel comes from createOscillatorDSP.
class SXOscillatorAudioUnit final : public SXGeneratorAudioUnitBase {
public:
    SXOscillatorAudioUnit(const AudioComponentDescription& description, AudioComponentInstantiationOptions options);
    SXDSPBase* initDSPWithSampleRate(double sampleRate, AVAudioChannelCount channelCount) override;
    bool canProcessInPlace() const override { return true; }

    // What the node last sent as its ramp duration, in seconds (0 until then). The kernel keeps its own.
    double rampDuration() const { return rampDuration_.load(std::memory_order_relaxed); }
    void setRampDuration(double seconds) { rampDuration_.store(seconds, std::memory_order_relaxed); }

private:
    std::atomic<double> rampDuration_{0};
};
