#pragma once

#include "BufferedInputBus.h"
#include "DSPKernel.h"
#include "SXAudioUnit.h"
#include "SXBuffered.h"

#include <concepts>

// An older unit of the effect style: one input bus pulled into its own buffer every render call, and a kernel
// run on it that writes the output, in place in the input's buffers when the host gives no output memory.
// A member holds its kernel and calls these from its own createParameters, allocateRenderResources,
// deallocateRenderResources and internalRenderBlock.
class SXEffectAudioUnit : public SXAudioUnit {
public:
    using SXAudioUnit::SXAudioUnit;

protected:
    // In createParameters: the input bus in the format (room for up to 8 channels) as the unit's one input.
    void setUpInputBus(const AVAudioFormat& format);
    // In allocateRenderResources, after the base's: fails with -10875 and leaves the unit unallocated when the
    // output's channel count is not the input's; otherwise sizes the input buffer for the most frames to render.
    void allocateInputBus();
    // In deallocateRenderResources: the input buffer is released.
    void deallocateInputBus() { inputBus_.deallocate(); }

    // The render block: pulls input bus 0 (a failed pull, or -10876 without a pull block, is returned at once
    // and the kernel is not called), points the kernel at the input and the output, and runs it over the
    // call's events. It holds the kernel and the input bus, not the unit. Silent input into a kernel at rest is not
    // processed, and the output is flagged silent once the kernel has come to rest.
    static AUInternalRenderBlock effectRenderBlock(DSPKernel& kernel, SXBuffered& buffers, BufferedInputBus& inputBus);
    template <typename Kernel>
        requires std::derived_from<Kernel, DSPKernel> && std::derived_from<Kernel, SXBuffered>
    AUInternalRenderBlock effectRenderBlock(Kernel& kernel) {
        return effectRenderBlock(kernel, kernel, inputBus_);
    }

    BufferedInputBus inputBus_;
};
