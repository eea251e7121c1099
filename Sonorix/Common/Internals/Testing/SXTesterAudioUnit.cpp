/*
 * Ties the tester's kernel to the set-up, allocation and release steps of an effect unit.
 */
#include "SXTesterAudioUnit.h"

SXTesterAudioUnit::SXTesterAudioUnit(const AudioComponentDescription& description,
                                     AudioComponentInstantiationOptions options)
    : SXEffectAudioUnit(description, options) {
    ensureInitialised();
}

// The destructor body runs before members are destroyed, so kernel_ still exists when rendering is
// stopped.
SXTesterAudioUnit::~SXTesterAudioUnit() { stopRendering(kernel_); }

void SXTesterAudioUnit::createParameters() {
    setUpWithoutParameters(kernel_);
}

void SXTesterAudioUnit::allocateRenderResources() {
    // Nothing extra to prepare: the recording is set up through setSamples.
    allocateKernelRenderResources(kernel_, [](auto&) {});
}

void SXTesterAudioUnit::deallocateRenderResources() {
    deallocateKernelRenderResources(kernel_, [](auto& kernel) { kernel.destroyRecording(); });
}
