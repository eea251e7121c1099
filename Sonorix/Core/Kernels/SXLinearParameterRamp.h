#pragma once

#include "SXParameterRampBase.h"

// A straight-line ramp: one division and one multiply-add per step.
class SXLinearParameterRamp : public SXParameterRampBase {
public:
    using SXParameterRampBase::SXParameterRampBase;

    void computeValue(int64_t time) override {
        const float f = float(time - startSample) / float(getDurationInSamples());
        value = startValue + (getTarget() - startValue) * f;
    }
};
