#pragma once

#include "SXPlatformFilter.h"

// The platform's high-shelf unit behind a dry/wet crossfade. The ranges are fixed numbers, whatever the sample rate.
class SXHighShelfFilter final : public SXPlatformFilter {
public:
    static AudioComponentDescription ComponentDescription();
    static constexpr ClosedRange<double> cutoffFrequencyRange{10000, 22050};
    static constexpr ClosedRange<double> gainRange{-40, 40};

    // The values are stored and sent as given, without clamping.
    SXHighShelfFilter(const std::shared_ptr<SXNode>& input, double cutOffFrequency, double gain);
    static std::shared_ptr<SXHighShelfFilter> make(const std::shared_ptr<SXNode>& input = nullptr,
                                                   double cutOffFrequency = 10000, double gain = 0);

    // Hz, clamped to cutoffFrequencyRange.
    double cutoffFrequency() const { return parameterValue(0); }
    void setCutoffFrequency(double value) { setParameterValue(0, value); }
    // dB above the cutoff, clamped to gainRange.
    double gain() const { return parameterValue(1); }
    void setGain(double value) { setParameterValue(1, value); }
};
