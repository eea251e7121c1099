#pragma once

#include "SXKernelWaveform.h"
#include "SXLinearParameterRamp.h"
#include "SXSoundpipeDSPBase.h"

// Amplitude modulation by a table oscillator: out = (1 - oscillator) x in. The oscillator runs once per
// channel and frame, at half the frequency, so that on a stereo stream the gain cycles at the frequency
// parameter; its amplitude is the depth. Addresses: 0 frequency (Hz), 1 depth, 2 ramp duration (seconds).
//
// The table comes value by value off the render thread (setupWaveform, then every value; see SXKernelWaveform).
// Allocation binds a fresh oscillator to the table of that time. Without a table (or with an empty one) the
// kernel passes its input through.
class SXTremoloDSP : public SXSoundpipeDSPBase {
public:
    enum Address : AUParameterAddress { frequencyAddress = 0, depthAddress = 1, rampDurationAddress = 2 };

    SXTremoloDSP() = default;
    ~SXTremoloDSP() override;

    void init(int32_t channelCount, double sampleRate) override;
    void deinit() override;
    void setupWaveform(uint32_t size) override { waveform_.setUp(sp, size); }
    void setWaveformValue(uint32_t index, float value) override { waveform_.setValue(index, value); }
    void setParameter(AUParameterAddress address, float value, bool immediate) override;
    float getParameter(AUParameterAddress address) override;
    void process(uint32_t frameCount, uint32_t bufferOffset) override;

    const SXLinearParameterRamp& frequencyRamp() const { return frequency; }
    const SXLinearParameterRamp& depthRamp() const { return depth; }
    uint32_t tableSize() const { return waveform_.size(); }
    const sp_ftbl* table() const { return waveform_.table(); }
    const sp_osc* oscillator() const { return osc; }

protected:
    // Silence times any gain of the oscillator's is silence; the oscillator itself keeps running.
    bool holdsNoSound() override { return true; }
    bool restsThroughSilence() override { return true; }

private:
    // The input channel's samples; none (silence) past the input list's buffers.
    const float* input(uint32_t channel, uint32_t inputs) const;

    sp_osc* osc = nullptr;
    SXKernelWaveform waveform_{handOff(), osc};
    SXLinearParameterRamp frequency{10.0f};
    SXLinearParameterRamp depth{1.0f};
};

SXDSPBase* createTremoloDSP(int channelCount, double sampleRate);
