#pragma once

#include "SXPlatformFilter.h"

// The platform's low-shelf unit behind a dry/wet crossfade. The ranges are fixed numbers, whatever the sample rate.
class SXLowShelfFilter final : public SXPlatformFilter {
public:
    static AudioComponentDescription ComponentDescription();
    static constexpr ClosedRange<double> cutoffFrequencyRange{10, 200};
    static constexpr ClosedRange<double> gainRange{-40, 40};

    // The values are stored and sent as given, without clamping.
    SXLowShelfFilter(const std::shared_ptr<SXNode>& input, double cutoffFrequency, double gain);
    static std::shared_ptr<SXLowShelfFilter> make(const std::shared_ptr<SXNode>& input = nullptr,
                                                  double cutoffFrequency = 80, double gain = 0);

    // Hz, clamped to cutoffFrequencyRange.
    double cutoffFrequency() const { return parameterValue(0); }
    void setCutoffFrequency(double value) { setParameterValue(0, value); }
    // dB below the cutoff, clamped to gainRange.
    double gain() const { return parameterValue(1); }
    void setGain(double value) { setParameterValue(1, value); }
};
