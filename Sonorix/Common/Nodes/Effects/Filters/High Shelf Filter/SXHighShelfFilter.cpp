/*
 * Describes the platform's high-shelf unit to SXPlatformFilter, which builds the crossfade around
 * it and holds both values.
 */
#include "SXHighShelfFilter.h"

#include "BuiltInEffectRegistry.h"

AudioComponentDescription SXHighShelfFilter::ComponentDescription() {
    static const AudioComponentDescription description = BuiltInEffectRegistry::highShelfFilterDescription();
    return description;
}

// Clamping starts with the setters: a cutoff of 5000 given here stays 5000, while
// setCutoffFrequency(5000) stores 10000, the lower end of the range.
SXHighShelfFilter::SXHighShelfFilter(const std::shared_ptr<SXNode>& input, double cutOffFrequency, double gain)
    : SXPlatformFilter(ComponentDescription(), input,
                       {Parameter{"cutoffFrequency", cutoffFrequencyRange}, Parameter{"gain", gainRange}},
                       {cutOffFrequency, gain}) {}

std::shared_ptr<SXHighShelfFilter> SXHighShelfFilter::make(const std::shared_ptr<SXNode>& input, double cutOffFrequency,
                                                           double gain) {
    return std::make_shared<SXHighShelfFilter>(input, cutOffFrequency, gain);
}
