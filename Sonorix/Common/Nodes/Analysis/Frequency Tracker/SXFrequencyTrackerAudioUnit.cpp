/*
 * Ties the tracking kernel to the effect unit's life cycle, from set-up without parameters to the
 * release of its tracker with the render resources.
 */
#include "SXFrequencyTrackerAudioUnit.h"

SXFrequencyTrackerAudioUnit::SXFrequencyTrackerAudioUnit(const AudioComponentDescription& description,
                                                         AudioComponentInstantiationOptions options)
    : SXEffectAudioUnit(description, options) {
    ensureInitialised();
}

// kernel_ is destroyed before the base destructor runs, so rendering has to stop here, while the
// kernel still exists.
SXFrequencyTrackerAudioUnit::~SXFrequencyTrackerAudioUnit() { stopRendering(kernel_); }

void SXFrequencyTrackerAudioUnit::createParameters() {
    setUpWithoutParameters(kernel_);
}

void SXFrequencyTrackerAudioUnit::allocateRenderResources() {
    allocateKernelRenderResources(kernel_, [](auto&) {});
}

void SXFrequencyTrackerAudioUnit::deallocateRenderResources() {
    deallocateKernelRenderResources(kernel_, [](auto& kernel) { kernel.destroyTracker(); });
}
