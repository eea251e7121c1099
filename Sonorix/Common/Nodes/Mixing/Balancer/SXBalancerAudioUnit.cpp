/*
 * Feeds the balancer kernel from two input buses. createParameters sets up the buses, the allocate
 * and deallocate pair adds the comparator's buffers to the kernel's own resources, and the render
 * block pulls the signal, then the comparator, before it lets the kernel process.
 */
#include "SXBalancerAudioUnit.h"

SXBalancerAudioUnit::SXBalancerAudioUnit(const AudioComponentDescription& description,
                                         AudioComponentInstantiationOptions options)
    : SXEffectAudioUnit(description, options) {
    // Done here because during the base constructor virtual calls do not yet reach this class's
    // overrides, and kernel_ and comparatorBus_ are not yet constructed.
    ensureInitialised();
}

// The body runs before the members are destroyed, so the kernel still exists while rendering is
// stopped.
SXBalancerAudioUnit::~SXBalancerAudioUnit() { stopRendering(kernel_); }

void SXBalancerAudioUnit::createParameters() {
    const auto format = setUpWithoutParameters(kernel_);
    comparatorBus_.setUp(format, 8);
    std::vector<std::shared_ptr<AUAudioUnitBus>> buses;
    // The order sets the bus numbers the render block pulls: the signal is 0, the comparator 1.
    for (const auto& bus : {inputBus_.bus, comparatorBus_.bus})
        if (bus) buses.push_back(bus);
    setInputBusArray(AUAudioUnitBusArray::make(this, AUAudioUnitBusType::input, buses));
}

void SXBalancerAudioUnit::allocateRenderResources() {
    allocateKernelRenderResources(kernel_, [this](auto&) { comparatorBus_.allocate(maximumFramesToRender()); });
}

void SXBalancerAudioUnit::deallocateRenderResources() {
    // The kernel gives up its balance state before the comparator's buffers are released.
    deallocateKernelRenderResources(kernel_, [this](auto& kernel) {
        kernel.destroyBalance();
        comparatorBus_.deallocate();
    });
}

AUInternalRenderBlock SXBalancerAudioUnit::internalRenderBlock() {
    // Captures plain pointers to members, so the block may only run while this unit is alive.
    return [kernel = &kernel_, input = &inputBus_, comparator = &comparatorBus_](
               AudioUnitRenderActionFlags*, const AudioTimeStamp* timestamp, AUAudioFrameCount frameCount, int64_t,
               AudioBufferList* outputData, const AURenderEvent* events,
               const AURenderPullInputBlock& pullInputBlock) -> OSStatus {
        AudioUnitRenderActionFlags pullFlags = 0;
        OSStatus status = input->pullInputBuffers(&pullFlags, timestamp, frameCount, 0, pullInputBlock);
        if (status != noErr) return status;
        status = comparator->pullInputBuffers(&pullFlags, timestamp, frameCount, 1, pullInputBlock);
        if (status != noErr) return status;
        AudioBufferList* inputData = input->mutableAudioBufferList;
        // An output buffer the host gave no memory is the input's buffer: the kernel works in place there.
        for (UInt32 i = 0; i < outputData->mNumberBuffers && i < inputData->mNumberBuffers; ++i)
            if (!outputData->mBuffers[i].mData) outputData->mBuffers[i] = inputData->mBuffers[i];
        // Set after the loop above, so that the kernel receives the substituted output pointers;
        // both buffer sets must be in place before processWithEvents.
        kernel->setBuffers(inputData, outputData);
        kernel->setComparatorBuffers(comparator->mutableAudioBufferList);
        kernel->processWithEvents(timestamp, frameCount, events);
        return noErr;
    };
}
