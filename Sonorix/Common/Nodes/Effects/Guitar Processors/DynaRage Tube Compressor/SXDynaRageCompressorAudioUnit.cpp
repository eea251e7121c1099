/*
 * Binds the compressor kernel to the shared effect-unit base: createParameters builds the tree
 * from the kernel's ranges and defaults, and the allocate and deallocate calls bracket rendering.
 * Bypass is the kernel's started state, not a separate flag.
 */
#include "SXDynaRageCompressorAudioUnit.h"

#include "AUParameterHelpers.h"

namespace {

using Kernel = SXDynaRageCompressorDSPKernel;

// Rows are in the kernel's address order, because createParameters picks range and default by the
// same index. The first string of a row is the key that SXDynaRageCompressor::make looks up.
constexpr SXEffectAudioUnit::KernelParameterInfo kParameterInfo[Kernel::kParameterCount] = {
    {"ratio", "Ratio to compress with, a value > 1 will compress", kAudioUnitParameterUnit_Hertz},
    {"threshold", "Threshold (in dB) 0 = max", kAudioUnitParameterUnit_Generic},
    {"attackDuration", "Attack duration", kAudioUnitParameterUnit_Seconds},
    {"releaseDuration", "Release duration", kAudioUnitParameterUnit_Seconds},
    {"rage", "Rage Amount", kAudioUnitParameterUnit_Generic},
};

}  // namespace

SXDynaRageCompressorAudioUnit::SXDynaRageCompressorAudioUnit(const AudioComponentDescription& description,
                                                             AudioComponentInstantiationOptions options)
    : SXEffectAudioUnit(description, options) {
    followKernel(kernel_);
}

void SXDynaRageCompressorAudioUnit::createParameters() {
    setUpKernelFromSettings(kernel_);

    setKernelParameterTree(kernel_, kParameterInfo, [](std::size_t a) {
        const auto& range = Kernel::kParameterRanges[a];
        return KernelParameterRange{range.min, range.max, Kernel::kDefaults[a]};
    });
}

void SXDynaRageCompressorAudioUnit::setShouldBypassEffect(bool bypass) {
    if (bypass)
        stop();
    else
        start();
}

void SXDynaRageCompressorAudioUnit::allocateRenderResources() {
    allocateKernelRenderResources(kernel_, [](auto& kernel) { kernel.reset(); });
}

void SXDynaRageCompressorAudioUnit::deallocateRenderResources() {
    deallocateKernelRenderResources(kernel_, [](auto&) {});
}

AUInternalRenderBlock SXDynaRageCompressorAudioUnit::internalRenderBlock() { return effectRenderBlock(kernel_); }

SXDynaRageCompressorAudioUnit::~SXDynaRageCompressorAudioUnit() {
    // Covers a unit destroyed while its render resources are still allocated: the hand-off must
    // not stay marked as rendering.
    if (renderResourcesAllocated()) kernel_.handOff().setRendering(false);
}
