#pragma once

#include "SXPlatformFilter.h"

// The platform's resonant high-pass unit behind a dry/wet crossfade. The ranges are fixed numbers, whatever the sample
// rate.
class SXHighPassFilter final : public SXPlatformFilter {
public:
    static AudioComponentDescription ComponentDescription();
    static constexpr ClosedRange<double> cutoffFrequencyRange{0, 22050};
    static constexpr ClosedRange<double> resonanceRange{-20, 40};

    // The values are stored and sent as given, without clamping.
    SXHighPassFilter(const std::shared_ptr<SXNode>& input, double cutoffFrequency, double resonance);
    static std::shared_ptr<SXHighPassFilter> make(const std::shared_ptr<SXNode>& input = nullptr,
                                                  double cutoffFrequency = 6900, double resonance = 0);

    // Hz, clamped to cutoffFrequencyRange.
    double cutoffFrequency() const { return parameterValue(0); }
    void setCutoffFrequency(double value) { setParameterValue(0, value); }
    // dB, the gain at the cutoff, clamped to resonanceRange.
    double resonance() const { return parameterValue(1); }
    void setResonance(double value) { setParameterValue(1, value); }
};
