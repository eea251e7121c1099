#pragma once

#include "BufferedInputBus.h"
#include "DSPKernel.h"
#include "SXAudioUnit.h"
#include "SXBuffered.h"
#include "AUParameterHelpers.h"
#include "SXSettings.h"

#include <concepts>
#include <span>
#include <vector>

// An older unit of the effect style: one input bus pulled into its own buffer every render call, and a kernel
// run on it that writes the output, in place in the input's buffers when the host gives no output memory.
// A member holds its kernel and calls these from its own createParameters, allocateRenderResources,
// deallocateRenderResources and internalRenderBlock.
class SXEffectAudioUnit : public SXAudioUnit {
public:
    // An effect receives parameter changes only.
    SXEffectAudioUnit(const AudioComponentDescription& componentDescription, AudioComponentInstantiationOptions options)
        : SXAudioUnit(componentDescription, options, kParameterScheduledEventCapacity) {}

    // A kernel parameter's published face: address = its index in the table.
    struct KernelParameterInfo {
        const char* identifier;
        const char* name;
        AudioUnitParameterUnit unit;
    };
    struct KernelParameterRange {
        AUValue min, max, initial;
    };

    // A kernel at rest is skipped as a silent call would be: nothing moves while it rests.
    bool movesWhileResting() override { return false; }

protected:
    // Its kernel's hand-off follows whether the unit renders, and a tree change made while it does not takes the
    // kernel there at once. From the member's constructor, or at the latest as render resources are first allocated.
    void followKernel(DSPKernel& kernel) {
        followRendering(kernel.handOff());
        changedKernel_ = &kernel;
    }
    void applyParameterChange(AUParameter* parameter, AUParameterAddress address, AUValue value) override {
        if (changedKernel_) changedKernel_->startRamp(address, value, 0);
        else SXAudioUnit::applyParameterChange(parameter, address, value);
    }
    // createParameters of a member without parameters: set up from the settings, with an empty tree. Returns the
    // format.
    template <typename Kernel>
    AVAudioFormat setUpWithoutParameters(Kernel& kernel) {
        const AVAudioFormat format = setUpKernelFromSettings(kernel);
        setParameterTree(AUParameterTree::createTree({}));
        return format;
    }
    // A member's destructor: requests still queued hold what they were to hand over; applied now, they are freed
    // with the kernel.
    template <typename Kernel>
    void stopRendering(Kernel& kernel) {
        if (renderResourcesAllocated()) kernel.handOff().setRendering(false);
    }

    // In createParameters: the input bus in the format (room for up to 8 channels) as the unit's one input.
    void setUpInputBus(const AVAudioFormat& format);
    // In createParameters: the ramp duration and the default format from the framework's settings, the input bus
    // in that format, and the kernel set up for it. Returns the format.
    template <typename Kernel>
    AVAudioFormat setUpKernelFromSettings(Kernel& kernel) {
        const AVAudioFormat format = setUpFormatFromSettings();
        kernel.init(int32_t(format.channelCount()), format.sampleRate());
        return format;
    }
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
        restingKernel_ = &kernel;
        return effectRenderBlock(kernel, kernel, inputBus_);
    }
    // A kernel at rest with no request waiting rests through a cycle the whole graph rests: as a silent call,
    // it is skipped.
    bool kernelCanRest(AUAudioFrameCount /*frameCount*/) override {
        return restingKernel_ && restingKernel_->canRestThrough();
    }
    void restKernelThrough(const AudioTimeStamp& /*timestamp*/, AUAudioFrameCount /*frameCount*/) override {}

    // In createParameters: one parameter per table entry, each set to its initial value in the unit and the
    // kernel, in a tree whose writes go to the kernel and whose reads come from it. rangeOf(address) gives
    // a KernelParameterRange.
    template <typename Kernel, typename RangeOf>
    void setKernelParameterTree(Kernel& kernel, std::span<const KernelParameterInfo> infos, RangeOf rangeOf) {
        std::vector<std::shared_ptr<AUParameterNode>> parameters;
        for (std::size_t a = 0; a < infos.size(); ++a) {
            const KernelParameterRange range = rangeOf(a);
            auto parameter = parameterWithIdentifier(infos[a].identifier, infos[a].name, AUParameterAddress(a),
                                                     range.min, range.max, infos[a].unit, 0);
            parameter->setValue(range.initial);
            kernel.setParameter(AUParameterAddress(a), range.initial);
            parameters.push_back(parameter);
        }
        auto tree = treeWithChildren(parameters);
        setParameterTree(tree);
        tree->setImplementorValueObserver(
            [&kernel](AUParameter* parameter, AUValue value) { kernel.setParameter(parameter->address(), value); });
        tree->setImplementorValueProvider(
            [&kernel](AUParameter* parameter) -> AUValue { return kernel.getParameter(parameter->address()); });
    }

    // allocateRenderResources around a kernel with a hand-off: once only (the kernel keeps its state while the
    // resources stay), the kernel set up for the output's format, then prepared(kernel), then renders allowed.
    template <typename Kernel, typename Prepare>
    void allocateKernelRenderResources(Kernel& kernel, Prepare prepared) {
        const RenderResourcesChange change(*this);
        if (renderResourcesAllocated()) return;
        followKernel(kernel);
        SXAudioUnit::allocateRenderResources();
        allocateInputBus();
        const AVAudioFormat format = outputBus()->format();
        kernel.init(int32_t(format.channelCount()), format.sampleRate());
        prepared(kernel);
    }

    // deallocateRenderResources: renders stopped (what waited for one applied) before the kernel lets go of what
    // released(kernel) frees.
    template <typename Kernel, typename Release>
    void deallocateKernelRenderResources(Kernel& kernel, Release released) {
        const RenderResourcesChange change(*this);
        SXAudioUnit::deallocateRenderResources();
        released(kernel);
        deallocateInputBus();
    }

    BufferedInputBus inputBus_;
    const DSPKernel* restingKernel_ = nullptr;  // the one the render block runs
    DSPKernel* changedKernel_ = nullptr;        // the one tree changes reach while the unit does not render

private:
    AVAudioFormat setUpFormatFromSettings();
};
