/*
 * Supplies SXPlatformFilter with the low-shelf unit's description and its two parameters,
 * cutoffFrequency as ID 0 and gain as ID 1.
 */
#include "SXLowShelfFilter.h"

#include "BuiltInEffectRegistry.h"

// The local static asks the registry once, on the first call; later calls return a copy of that
// description.
AudioComponentDescription SXLowShelfFilter::ComponentDescription() {
    static const AudioComponentDescription description = BuiltInEffectRegistry::lowShelfFilterDescription();
    return description;
}

SXLowShelfFilter::SXLowShelfFilter(const std::shared_ptr<SXNode>& input, double cutoffFrequency, double gain)
    : SXPlatformFilter(ComponentDescription(), input,
                       {Parameter{"cutoffFrequency", cutoffFrequencyRange}, Parameter{"gain", gainRange}},
                       {cutoffFrequency, gain}) {}

std::shared_ptr<SXLowShelfFilter> SXLowShelfFilter::make(const std::shared_ptr<SXNode>& input, double cutoffFrequency,
                                                         double gain) {
    return std::make_shared<SXLowShelfFilter>(input, cutoffFrequency, gain);
}
