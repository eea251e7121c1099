#pragma once

#include "DSPKernel.h"

// An older kernel with its channel count and sample rate: the settings' at construction, then those its unit is
// allocated at (init), so that it renders at the rate the engine plays at, also after the engine moved to a device's
// new rate.
class SXDSPKernel : public DSPKernel {
public:
    SXDSPKernel();
    ~SXDSPKernel() override = default;

    virtual void init(int32_t channelCount, double sampleRate);

protected:
    int32_t channels;
    float sampleRate;
};
