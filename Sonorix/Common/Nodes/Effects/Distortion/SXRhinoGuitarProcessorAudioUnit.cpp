/*
 * Connects the guitar-amp kernel to the audio unit machinery: the base class does the generic
 * work, and each method here hands it kernel_ plus the step that is particular to this kernel.
 * Parameters are described by pairing the text rows below with the kernel's own ranges. Changes
 * that must not collide with rendering go through the kernel's hand-off queue, which reset uses
 * and the destructor drains.
 */
#include "SXRhinoGuitarProcessorAudioUnit.h"

#include "AUParameterHelpers.h"
#include "SilentBuffers.h"

#include <cstring>

namespace {

using Kernel = SXRhinoGuitarProcessorDSPKernel;

// Row order matters, as names and ranges are joined by index. One row too many fails to compile,
// but a missing one would leave an empty entry at the end.
constexpr SXEffectAudioUnit::KernelParameterInfo kParameterInfo[Kernel::kParameterCount] = {
    {"preGain", "Pregain", kAudioUnitParameterUnit_Generic},
    {"postGain", "Postgain", kAudioUnitParameterUnit_Generic},
    {"lowGain", "Low frequencies.", kAudioUnitParameterUnit_Generic},
    {"midGain", "Mid frequencies.", kAudioUnitParameterUnit_Generic},
    {"highGain", "High frequencies.", kAudioUnitParameterUnit_Generic},
    {"distortion", "Distortion Amount", kAudioUnitParameterUnit_Generic},
};

}  // namespace

SXRhinoGuitarProcessorAudioUnit::SXRhinoGuitarProcessorAudioUnit(const AudioComponentDescription& description,
                                                                 AudioComponentInstantiationOptions options)
    : SXEffectAudioUnit(description, options) {
    // Called in the body because kernel_ is a member and is constructed only after the base
    // constructor has returned.
    followKernel(kernel_);
}

void SXRhinoGuitarProcessorAudioUnit::createParameters() {
    setUpKernelFromSettings(kernel_);

    setKernelParameterTree(kernel_, kParameterInfo, [](std::size_t a) {
        const auto& range = Kernel::kRanges[a];
        return KernelParameterRange{range.min, range.max, range.initial};
    });
}

void SXRhinoGuitarProcessorAudioUnit::setShouldBypassEffect(bool bypass) {
    if (bypass)
        stop();
    else
        start();
}

void SXRhinoGuitarProcessorAudioUnit::reset() {
    SXEffectAudioUnit::reset();
    // Skipped without render resources; allocating them resets the kernel in any case.
    if (renderResourcesAllocated()) kernel_.handOff().perform([kernel = &kernel_] { kernel->clearHistory(); });
}

void SXRhinoGuitarProcessorAudioUnit::allocateRenderResources() {
    allocateKernelRenderResources(kernel_, [](auto& kernel) { kernel.reset(); });
}

void SXRhinoGuitarProcessorAudioUnit::deallocateRenderResources() {
    deallocateKernelRenderResources(kernel_, [](auto&) {});
}

AUInternalRenderBlock SXRhinoGuitarProcessorAudioUnit::internalRenderBlock() { return effectRenderBlock(kernel_); }

SXRhinoGuitarProcessorAudioUnit::~SXRhinoGuitarProcessorAudioUnit() {
    // Requests still queued hold what they were to hand over: applied here, they are freed with the kernel.
    if (renderResourcesAllocated()) kernel_.handOff().setRendering(false);
}
