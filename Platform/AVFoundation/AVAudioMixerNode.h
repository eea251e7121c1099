#pragma once

#include "AVAudioMixing.h"
#include "AVAudioNode.h"
#include "BoundedLockFreeQueue.h"

#include <cstdint>
#include <map>
#include <mutex>

// Sums any number of inputs into one output. Each input has its own volume and pan (set through the
// source's mixing settings); a mono input spreads over both sides of a stereo output. The output is
// scaled by outputVolume.
class AVAudioMixerNode : public AVAudioNode, public AVAudioMixing {
public:
    static std::shared_ptr<AVAudioMixerNode> make() { return std::make_shared<AVAudioMixerNode>(); }

    float outputVolume() const { return outputVolume_.load(std::memory_order_relaxed); }
    // Any thread: the output glides to the volume from the next render cycle, or, within an AUEventTimeScope, from
    // the scope's frame.
    void setOutputVolume(float volume);
    // Render thread: false when no timed volume waits, else true with the sample time of the oldest.
    bool nextTimedVolume(int64_t& sampleTime);
    // Render thread: the oldest timed volume becomes the output volume.
    void takeTimedVolume();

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

    struct TimedVolume {
        int64_t sampleTime = 0;
        float volume = 1;
    };

    std::atomic<float> outputVolume_{1};
    // Room for the volumes of a few cycles of a dense controller sweep.
    BoundedLockFreeQueue<TimedVolume> timedVolumes_{256};
    // The render thread's: the oldest timed volume, taken from the queue to read its time.
    TimedVolume heldVolume_;
    bool holdingVolume_ = false;
    std::atomic<AVAudioNodeBus> inputCount_{1};
    std::mutex settingsMutex_;
    std::map<AVAudioNodeBus, std::shared_ptr<AVAudioMixingDestination>> settings_;
};
