#pragma once

#include "AVAudioUnitReverb.h"
#include "SXInput.h"
#include "SXNode.h"
#include "SXToggleable.h"

#include <atomic>
#include <memory>

// The platform's reverb with its dry/wet mix and factory rooms. Stopping sets the mix to 0 (fully dry) and
// remembers it; starting restores it. "dryWetMix" and "isStarted" are published by key: a write by key goes
// through the setter, and every setter write tells the key's observers. They may be read and set from any thread.
class SXReverb : public SXNode, public SXInput, public SXToggleable {
public:
    // The platform reverb is made and attached to the engine here; the mix reaches it unclamped.
    explicit SXReverb(double dryWetMix = 0.5);
    static std::shared_ptr<SXReverb> make(const std::shared_ptr<SXNode>& input = nullptr, double dryWetMix = 0.5);

    std::shared_ptr<AVAudioNode> outputNode() const override { return SXNode::outputNode(); }
    const std::shared_ptr<AVAudioUnitReverb>& reverbAU() const { return reverbAU_; }

    // Handed to the platform reverb unchanged; the mix stays as it is.
    void loadFactoryPreset(AVAudioUnitReverbPreset preset) { reverbAU_->loadFactoryPreset(preset); }

    double lastKnownMix() const { return lastKnownMix_.load(std::memory_order_relaxed); }
    void setLastKnownMix(double mix) { lastKnownMix_.store(mix, std::memory_order_relaxed); }
    // 0 ... 1, clamped as set and sent as percent.
    double dryWetMix() const { return dryWetMix_.load(std::memory_order_relaxed); }
    void setDryWetMix(double mix);

    bool isStarted() const override { return isStarted_.load(std::memory_order_relaxed); }
    void setIsStarted(bool started);
    void start() override;
    void stop() override;

private:
    std::shared_ptr<AVAudioUnitReverb> reverbAU_;
    // Set from whatever thread changes them and read from others.
    std::atomic<double> lastKnownMix_{0.5};
    std::atomic<double> dryWetMix_{0.5};
    std::atomic<bool> isStarted_{true};
};
