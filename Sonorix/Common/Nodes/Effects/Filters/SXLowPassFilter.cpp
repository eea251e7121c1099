/*
 * Sets up the shared two-parameter base as a low-pass: cutoff is parameter 0, resonance is
 * parameter 1, and the send order {1, 0} delivers the resonance first.
 */
#include "SXLowPassFilter.h"

#include "BuiltInEffectRegistry.h"

AudioComponentDescription SXLowPassFilter::ComponentDescription() {
    // Asked of the registry once, on the first call; later calls copy the kept result.
    static const AudioComponentDescription description = BuiltInEffectRegistry::lowPassFilterDescription();
    return description;
}

// The unit takes its resonance before its cutoff.
SXLowPassFilter::SXLowPassFilter(const std::shared_ptr<SXNode>& input, double cutoffFrequency, double resonance)
    : SXPlatformFilter(ComponentDescription(), input,
                       {Parameter{"cutoffFrequency", {10, 22050}}, Parameter{"resonance", {-20, 40}}},
                       {cutoffFrequency, resonance}, {1, 0}) {}

std::shared_ptr<SXLowPassFilter> SXLowPassFilter::make(const std::shared_ptr<SXNode>& input, double cutoffFrequency,
                                                       double resonance) {
    return std::make_shared<SXLowPassFilter>(input, cutoffFrequency, resonance);
}
