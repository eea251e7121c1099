#pragma once

#include "AUAudioUnit.h"
#include "AUAudioUnitBus.h"
#include "AUAudioUnitBusArray.h"
#include "DispatchWorkItem.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// The generic half of a plug-in instrument unit: the parameter tree it publishes, the render block a
// subclass installs, and one output bus in the framework's format. The host's context blocks are kept
// from render-resource allocation until deallocation and never called.
class SXAUv3ExtensionAudioUnit : public AUAudioUnit {
public:
    // Throws what the platform base throws.
    SXAUv3ExtensionAudioUnit(const AudioComponentDescription& componentDescription,
                             AudioComponentInstantiationOptions options);
    ~SXAUv3ExtensionAudioUnit() override;

    // --- Stored fields ---
    std::optional<AUHostMusicalContextBlock> mcb() const { return mcb_; }
    void setMcb(std::optional<AUHostMusicalContextBlock> block) { mcb_ = std::move(block); }
    std::optional<AUHostTransportStateBlock> tsb() const { return tsb_; }
    void setTsb(std::optional<AUHostTransportStateBlock> block) { tsb_ = std::move(block); }
    std::optional<AUMIDIOutputEventBlock> moeb() const { return moeb_; }
    void setMoeb(std::optional<AUMIDIOutputEventBlock> block) { moeb_ = std::move(block); }
    std::shared_ptr<AUParameterTree> parameterTree() const override { return parameterTree_; }
    void setParameterTree(std::shared_ptr<AUParameterTree> tree) override { parameterTree_ = std::move(tree); }
    // What internalRenderBlock() gives; a subclass sets it before render resources are allocated.
    void setInternalRenderBlock(AUInternalRenderBlock block) { internalRenderBlock_ = std::move(block); }
    std::shared_ptr<AUAudioUnitBus> outputBus() const { return outputBus_; }
    void setOutputBus(std::shared_ptr<AUAudioUnitBus> bus) { outputBus_ = std::move(bus); }
    std::shared_ptr<AUAudioUnitBusArray> outputBusArray() const { return outputBusArray_; }
    void setOutputBusArray(std::shared_ptr<AUAudioUnitBusArray> array) { outputBusArray_ = std::move(array); }

    // One output bus in SXSettings::audioFormat(); no input bus. Throws when the bus cannot be made.
    virtual void setOutputBusArrays();

    // --- Platform overrides ---
    AUInternalRenderBlock internalRenderBlock() override { return internalRenderBlock_; }
    std::shared_ptr<AUAudioUnitBusArray> outputBusses() override { return outputBusArray_; }
    // Every configuration offered is supported; each is written to the console.
    std::vector<std::size_t> supportedViewConfigurations(
        const std::vector<AUAudioUnitViewConfiguration>& configurations) const override;
    // Keeps the host's context blocks after the base's allocation succeeded; releases them on deallocation.
    void allocateRenderResources() override;
    void deallocateRenderResources() override;

    // Runs `work` on the main queue `delaySeconds` from now, inside the main-queue work context. A restore
    // scheduled later cancels one still waiting, so that the newest saved state wins however the host orders
    // its calls; the unit's end cancels it too. `work` must hold the unit weakly.
    void scheduleStateRestore(double delaySeconds, std::function<void()> work);
    // Cancels a restore still waiting and waits for one running on another thread: once it returns, no
    // restore of this unit runs again nor holds the unit. Never from inside a restore.
    void cancelStateRestore();

    // How main-queue work of the unit is entered: a plug-in wrapper sets one that runs the work inside its
    // instance's scope. Set before a restore is scheduled; none runs the work as it is.
    using WorkContext = std::function<void(const std::function<void()>& work)>;
    void setMainQueueWorkContext(WorkContext context) { workContext_ = std::move(context); }

protected:
    // For the render block: a host may hand buffers without memory, asking the unit to render into its own.
    // Points each such buffer of the output list at the unit's own (sized when render resources are
    // allocated: the output bus's channels, maximumFramesToRender frames). Never allocates.
    void provideOutputMemory(AudioBufferList* outputData, AUAudioFrameCount frameCount) noexcept;

private:
    std::optional<AUHostMusicalContextBlock> mcb_;
    std::optional<AUHostTransportStateBlock> tsb_;
    std::optional<AUMIDIOutputEventBlock> moeb_;
    std::shared_ptr<AUParameterTree> parameterTree_;
    AUInternalRenderBlock internalRenderBlock_;
    std::shared_ptr<AUAudioUnitBus> outputBus_;
    std::shared_ptr<AUAudioUnitBusArray> outputBusArray_;

    std::vector<std::vector<float>> ownOutput_;

    // Shared with the restore's work, which may run after the unit is gone: the restore to run (older
    // numbers are cancelled) and the lock a running restore holds.
    struct RestoreGate {
        std::mutex running;
        std::atomic<uint64_t> current{0};
    };
    std::shared_ptr<RestoreGate> restoreGate_ = std::make_shared<RestoreGate>();
    WorkContext workContext_;
    std::mutex restoreMutex_;
    std::shared_ptr<DispatchWorkItem> pendingRestore_;
};
