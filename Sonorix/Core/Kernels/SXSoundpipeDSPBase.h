#pragma once

#include "SXDSPBase.h"
#include "soundpipe.h"

// Base of the kernels built on Soundpipe modules: owns the Soundpipe context and renders frame by frame,
// channel by channel, through processSample. A stopped kernel passes its input straight through.
class SXSoundpipeDSPBase : public SXDSPBase {
public:
    SXSoundpipeDSPBase() = default;
    ~SXSoundpipeDSPBase() override;

    void process(uint32_t frameCount, uint32_t bufferOffset) override;
    // Keeps one context across calls, updating its rate (truncated to an integer) and channel count.
    void init(int32_t channelCount, double sampleRate) override;

    // One sample of one channel. Base: copies the input to the output.
    virtual void processSample(int32_t channel, float* in, float* out);

protected:
    sp_data* sp = nullptr;  // owned
};
