/*
 * Hosts the measuring kernel in an effect unit: set-up, allocation and rendering are handed to
 * shared helpers with kernel_ as their argument, and bypassing also switches the measurement.
 */
#include "SXAmplitudeTrackerAudioUnit.h"

#include <cstring>

SXAmplitudeTrackerAudioUnit::SXAmplitudeTrackerAudioUnit(const AudioComponentDescription& description,
                                                         AudioComponentInstantiationOptions options)
    : SXEffectAudioUnit(description, options) {
    // From this body a virtual call reaches this class's overrides and kernel_ exists; in the base
    // constructor neither would hold.
    ensureInitialised();
}

// Lifting the bypass starts the kernel whatever its state was before, even after an explicit
// stop().
void SXAmplitudeTrackerAudioUnit::setShouldBypassEffect(bool bypass) {
    SXAudioUnit::setShouldBypassEffect(bypass);
    if (bypass)
        stop();
    else
        start();
}

void SXAmplitudeTrackerAudioUnit::createParameters() {
    setUpWithoutParameters(kernel_);
}

void SXAmplitudeTrackerAudioUnit::allocateRenderResources() {
    allocateKernelRenderResources(kernel_, [](auto&) {});
}

void SXAmplitudeTrackerAudioUnit::deallocateRenderResources() {
    deallocateKernelRenderResources(kernel_, [](auto& kernel) { kernel.destroyRMS(); });
}

AUInternalRenderBlock SXAmplitudeTrackerAudioUnit::internalRenderBlock() { return effectRenderBlock(kernel_); }

// Rendering must stop before kernel_ is destroyed, which happens ahead of the base destructor.
SXAmplitudeTrackerAudioUnit::~SXAmplitudeTrackerAudioUnit() { stopRendering(kernel_); }
