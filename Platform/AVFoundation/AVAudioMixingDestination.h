#pragma once

#include "AVAudioConnectionPoint.h"

#include <atomic>

// The mixing settings of one connection into a mixer's input bus. Written from any thread, read by the
// render thread.
class AVAudioMixingDestination {
public:
    AVAudioMixingDestination(const std::shared_ptr<AVAudioNode>& mixer, AVAudioNodeBus bus) : point_(mixer, bus) {}

    float volume() const { return volume_.load(std::memory_order_relaxed); }
    void setVolume(float volume) { volume_.store(volume, std::memory_order_relaxed); }
    // -1 full left ... 1 full right.
    float pan() const { return pan_.load(std::memory_order_relaxed); }
    void setPan(float pan) { pan_.store(pan, std::memory_order_relaxed); }
    const AVAudioConnectionPoint& connectionPoint() const { return point_; }

private:
    AVAudioConnectionPoint point_;
    std::atomic<float> volume_{1};
    std::atomic<float> pan_{0};
};
