#include "SXAmplitudeTrackerAudioUnit.h"


#include <cstring>

SXAmplitudeTrackerAudioUnit::SXAmplitudeTrackerAudioUnit(const AudioComponentDescription& description,
                                                         AudioComponentInstantiationOptions options)
    : SXEffectAudioUnit(description, options) {
    ensureInitialised();
}

void SXAmplitudeTrackerAudioUnit::setShouldBypassEffect(bool bypass) {
    SXAudioUnit::setShouldBypassEffect(bypass);
    if (bypass)
        stop();
    else
        start();
}

void SXAmplitudeTrackerAudioUnit::createParameters() {
    setUpKernelFromSettings(kernel_);
    setParameterTree(AUParameterTree::createTree({}));
}

void SXAmplitudeTrackerAudioUnit::allocateRenderResources() {
    allocateKernelRenderResources(kernel_, [](auto&) {});
}

void SXAmplitudeTrackerAudioUnit::deallocateRenderResources() {
    deallocateKernelRenderResources(kernel_, [](auto& kernel) { kernel.destroyRMS(); });
}

AUInternalRenderBlock SXAmplitudeTrackerAudioUnit::internalRenderBlock() { return effectRenderBlock(kernel_); }

SXAmplitudeTrackerAudioUnit::~SXAmplitudeTrackerAudioUnit() {
    // Requests still queued hold what they were to hand over: applied here, they are freed with the kernel.
    if (renderResourcesAllocated()) kernel_.handOff().setRendering(false);
}
