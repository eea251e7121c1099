#pragma once

#include "SXPlatformFilter.h"

// The platform's resonant low-pass unit behind a dry/wet crossfade; the instrument's filter stage.
class SXLowPassFilter final : public SXPlatformFilter {
public:
    static AudioComponentDescription ComponentDescription();

    // The values are stored and sent as given, without clamping.
    SXLowPassFilter(const std::shared_ptr<SXNode>& input, double cutoffFrequency, double resonance);
    static std::shared_ptr<SXLowPassFilter> make(const std::shared_ptr<SXNode>& input = nullptr,
                                                 double cutoffFrequency = 6900, double resonance = 0);

    // Hz, clamped to 10 ... 22050.
    double cutoffFrequency() const { return parameterValue(0); }
    void setCutoffFrequency(double hertz) { setParameterValue(0, hertz); }
    // dB, the gain at the cutoff, clamped to -20 ... 40.
    double resonance() const { return parameterValue(1); }
    void setResonance(double dB) { setParameterValue(1, dB); }
};
