#include "SXAUv3ExtensionAudioUnit.h"

#include "DispatchQueue.h"
#include "SXSettings.h"

#include <iostream>

namespace {

// A host hands over its events once per cycle: its control changes (a score of ports, scheduled first) and its
// MIDI, which the plug-in wrapper schedules in parts that one render takes, rendering up to each part's frame
// (LV2PluginInstance). The room beyond a part is for what other threads add meanwhile; should more ever come, the
// note-offs among those that do not fit still arrive (see AULostEvents).
constexpr std::size_t kScheduledEventCapacity = 1024;

}  // namespace

SXAUv3ExtensionAudioUnit::SXAUv3ExtensionAudioUnit(const AudioComponentDescription& componentDescription,
                                                   AudioComponentInstantiationOptions options)
    : AUAudioUnit(componentDescription, options, kScheduledEventCapacity) {}

SXAUv3ExtensionAudioUnit::~SXAUv3ExtensionAudioUnit() {
    // No wait here: the unit may end inside its own restore, which held the last reference.
    restoreGate_->current.fetch_add(1);
    std::lock_guard lock(restoreMutex_);
    if (pendingRestore_) pendingRestore_->cancel();
}

void SXAUv3ExtensionAudioUnit::setOutputBusArrays() {
    outputBus_ = AUAudioUnitBus::make(SXSettings::audioFormat());
    outputBusArray_ = AUAudioUnitBusArray::make(this, AUAudioUnitBusType::output, {outputBus_});
}

std::vector<std::size_t> SXAUv3ExtensionAudioUnit::supportedViewConfigurations(
    const std::vector<AUAudioUnitViewConfiguration>& configurations) const {
    std::vector<std::size_t> indices;
    for (std::size_t i = 0; i < configurations.size(); ++i) {
        const auto& configuration = configurations[i];
        std::cerr << "width " << configuration.width << "\n"
                  << "height " << configuration.height << "\n"
                  << "has controller " << (configuration.hostHasController ? "true" : "false") << "\n"
                  << "\n";
        indices.push_back(i);
    }
    return indices;
}

void SXAUv3ExtensionAudioUnit::allocateRenderResources() {
    const RenderResourcesChange change(*this);
    AUAudioUnit::allocateRenderResources();
    const auto channels = outputBus_ ? outputBus_->format().channelCount() : 0;
    ownOutput_.assign(channels, std::vector<float>(maximumFramesToRender(), 0.0f));
    auto keep = [](auto block) { return block ? std::optional(block) : std::nullopt; };
    mcb_ = keep(musicalContextBlock());
    tsb_ = keep(transportStateBlock());
    moeb_ = keep(MIDIOutputEventBlock());
}

void SXAUv3ExtensionAudioUnit::deallocateRenderResources() {
    const RenderResourcesChange change(*this);
    AUAudioUnit::deallocateRenderResources();
    mcb_.reset();
    tsb_.reset();
    moeb_.reset();
}

void SXAUv3ExtensionAudioUnit::provideOutputMemory(AudioBufferList* outputData, AUAudioFrameCount frameCount) noexcept {
    if (!outputData) return;
    for (UInt32 b = 0; b < outputData->mNumberBuffers && b < ownOutput_.size(); ++b) {
        AudioBuffer& buffer = outputData->mBuffers[b];
        if (buffer.mData || frameCount > ownOutput_[b].size()) continue;
        buffer.mData = ownOutput_[b].data();
        buffer.mDataByteSize = UInt32(frameCount * sizeof(float));
    }
}

void SXAUv3ExtensionAudioUnit::scheduleStateRestore(double delaySeconds, std::function<void()> work) {
    const uint64_t number = restoreGate_->current.fetch_add(1) + 1;
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto item = DispatchWorkItem::make([gate = restoreGate_, number, done, context = workContext_,
                                        work = std::move(work)] {
        std::lock_guard running(gate->running);
        if (gate->current.load() != number) return;  // cancelled, or a newer state came
        if (done->exchange(true)) return;            // already performed ahead of its time
        if (context) context(work);
        else work();
    });
    {
        std::lock_guard lock(restoreMutex_);
        if (pendingRestore_) pendingRestore_->cancel();
        pendingRestore_ = item;
    }
    DispatchQueue::main().asyncAfter(DispatchTime::now() + delaySeconds, item);
}

void SXAUv3ExtensionAudioUnit::performStateRestoreNow() {
    std::shared_ptr<DispatchWorkItem> item;
    {
        std::lock_guard lock(restoreMutex_);
        item = std::move(pendingRestore_);
        pendingRestore_.reset();
    }
    if (!item) return;
    item->perform();
    item->cancel();  // the main queue finds it done when its time comes
}

void SXAUv3ExtensionAudioUnit::cancelStateRestore() {
    restoreGate_->current.fetch_add(1);
    {
        std::lock_guard lock(restoreMutex_);
        if (pendingRestore_) pendingRestore_->cancel();
        pendingRestore_.reset();
    }
    std::lock_guard wait(restoreGate_->running);
}
