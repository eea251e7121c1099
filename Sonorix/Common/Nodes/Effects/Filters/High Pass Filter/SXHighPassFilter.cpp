/*
 * Supplies SXPlatformFilter with the high-pass unit's description, keys, ranges and starting
 * values; the base does the wiring and the sending.
 */
#include "SXHighPassFilter.h"

#include "BuiltInEffectRegistry.h"

AudioComponentDescription SXHighPassFilter::ComponentDescription() {
    static const AudioComponentDescription description = BuiltInEffectRegistry::highPassFilterDescription();
    return description;
}

// Position is the parameter ID: cutoffFrequency is 0 and resonance 1, as the header's accessors
// assume, so parameters and values must keep the same order.
SXHighPassFilter::SXHighPassFilter(const std::shared_ptr<SXNode>& input, double cutoffFrequency, double resonance)
    : SXPlatformFilter(ComponentDescription(), input,
                       {Parameter{"cutoffFrequency", cutoffFrequencyRange}, Parameter{"resonance", resonanceRange}},
                       {cutoffFrequency, resonance}) {}

std::shared_ptr<SXHighPassFilter> SXHighPassFilter::make(const std::shared_ptr<SXNode>& input, double cutoffFrequency,
                                                         double resonance) {
    return std::make_shared<SXHighPassFilter>(input, cutoffFrequency, resonance);
}
