#pragma once

#include "AVAudioMixerNode.h"
#include "SXInput.h"
#include "SXNode.h"
#include "SXToggleable.h"

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

// The summing node over a platform mixer: any number of inputs, each on its own input bus, with an
// output volume, a pan, and a start/stop that mutes by volume. Attached to the engine from the start.
// "volume" and "pan" are published by key.
class SXMixer : public SXNode, public SXInput, public SXToggleable {
public:
    SXMixer();
    static std::shared_ptr<SXMixer> make() { return std::make_shared<SXMixer>(); }
    // A mixer fed by the nodes in order (buses 0, 1, 2 ...); absent entries are skipped.
    static std::shared_ptr<SXMixer> make(const std::vector<std::shared_ptr<SXNode>>& inputs);

    std::shared_ptr<AVAudioNode> outputNode() const override { return SXNode::outputNode(); }

    const std::shared_ptr<AVAudioMixerNode>& mixerAU() const { return mixerAU_; }

    double volume() const { return volume_.load(std::memory_order_relaxed); }
    // At or below 0 stores 0; sent to the platform node every time.
    void setVolume(double volume);
    double pan() const { return pan_.load(std::memory_order_relaxed); }
    // Clamped to -1 ... 1.
    void setPan(double pan);
    double lastKnownVolume() const { return lastKnownVolume_.load(std::memory_order_relaxed); }

    bool isStarted() const override { return volume_.load(std::memory_order_relaxed) != 0; }
    void start() override;
    void stop() override;

    using SXOutput::connect;
    // Connects the input's output to this mixer at the bus, or at the next free bus when none is given,
    // keeping the input's other connections. An absent input does nothing.
    void connectInput(const std::shared_ptr<SXNode>& input, std::optional<int> bus = std::nullopt);

    // Leaves the engine when in one.
    void detach() override;

private:
    std::shared_ptr<AVAudioMixerNode> mixerAU_;
    // Set from whatever thread changes a parameter and read from others.
    std::atomic<double> volume_{1.0};
    std::atomic<double> pan_{1.0};
    std::atomic<double> lastKnownVolume_{1.0};
};
