#pragma once

#include "DSPKernel.h"

// An older kernel with its channel count and the sample rate of the settings at construction. init stores
// the channel count only; derived kernels use init's sample rate for their own set-up.
class SXDSPKernel : public DSPKernel {
public:
    SXDSPKernel();
    ~SXDSPKernel() override = default;

    virtual void init(int32_t channelCount, double sampleRate);

protected:
    int32_t channels;
    float sampleRate;
};
