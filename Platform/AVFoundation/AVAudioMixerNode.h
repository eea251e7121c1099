#pragma once

#include "AUTimedChangeQueue.h"
#include "AVAudioMixing.h"
#include "AVAudioNode.h"

#include <cstdint>
#include <map>
#include <mutex>

// Sums any number of inputs into one output. Each input has its own volume and pan (set through the
// source's mixing settings); a mono input spreads over both sides of a stereo output. The output is
// scaled by outputVolume.
class AVAudioMixerNode : public AVAudioNode, public AVAudioMixing {
public:
    static std::shared_ptr<AVAudioMixerNode> make() { return std::make_shared<AVAudioMixerNode>(); }

    // The volume last set.
    float outputVolume() const { return outputVolume_.load(std::memory_order_relaxed); }
    // Any thread: a timed change (see AUTimedChangeQueue): the output glides to the volume from the next render cycle,
    // or, within an AUEventTimeScope, from the scope's frame; at once while no running engine renders the mixer.
    void setOutputVolume(float volume);

    // The render graph's, on the render thread: at the start of a cycle, takes the volumes set since the last and
    // applies those due before its first frame; then, frame by frame, those due (see AUTimedChangeQueue).
    void beginVolumeCycle(int64_t cycleStart, uint32_t frames);
    bool nextVolumeTime(int64_t& sampleTime) const { return volumes_.nextTime(sampleTime); }
    void applyVolumesUntil(int64_t sampleTime);
    // Whether no volume waits to be applied.
    bool volumesIdle() const { return volumes_.isIdle(); }
    // The volume the output is heading for (the render's: the last applied).
    float renderedVolume() const { return renderedVolume_.load(std::memory_order_relaxed); }
    // The engine's, while it renders none of its nodes: whether a running engine renders the mixer.
    void setRendering(bool rendering);
    bool isRendering() const { return volumes_.isRendering(); }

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

    void applyVolume(float volume) { renderedVolume_.store(volume, std::memory_order_relaxed); }

    std::atomic<float> outputVolume_{1};
    std::atomic<float> renderedVolume_{1};
    // Room for the volumes of a few cycles of a dense controller sweep (more never waits or gets lost).
    AUTimedChangeQueue<float> volumes_{256};
    std::atomic<AVAudioNodeBus> inputCount_{1};
    std::mutex settingsMutex_;
    std::map<AVAudioNodeBus, std::shared_ptr<AVAudioMixingDestination>> settings_;
};
