#pragma once

#include "AVAudioMixing.h"
#include "AVAudioNode.h"

#include <map>
#include <mutex>

// Sums any number of inputs into one output. Each input has its own volume and pan (set through the
// source's mixing settings); a mono input spreads over both sides of a stereo output. The output is
// scaled by outputVolume.
class AVAudioMixerNode : public AVAudioNode, public AVAudioMixing {
public:
    static std::shared_ptr<AVAudioMixerNode> make() { return std::make_shared<AVAudioMixerNode>(); }

    float outputVolume() const { return outputVolume_.load(std::memory_order_relaxed); }
    void setOutputVolume(float volume) { outputVolume_.store(volume, std::memory_order_relaxed); }

    // The lowest input bus with no connection.
    AVAudioNodeBus nextAvailableInputBus() const;
    // At least 1; grows when a bus at or above the count is connected.
    AVAudioNodeBus numberOfInputs() const override { return inputCount_.load(); }
    const char* className() const override { return "AVAudioMixerNode"; }

    // The settings of an input bus (made on first use).
    std::shared_ptr<AVAudioMixingDestination> inputSettings(AVAudioNodeBus bus);

private:
    friend class AVAudioEngine;
    AVAudioNode* mixingNode() override { return this; }
    void growInputs(AVAudioNodeBus count);

    std::atomic<float> outputVolume_{1};
    std::atomic<AVAudioNodeBus> inputCount_{1};
    std::mutex settingsMutex_;
    std::map<AVAudioNodeBus, std::shared_ptr<AVAudioMixingDestination>> settings_;
};
