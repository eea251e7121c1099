#pragma once

#include "AVAudioMixingDestination.h"

#include <memory>

class AVAudioMixerNode;

// A node whose output can be mixed: its volume and pan apply to every mixer input it is connected to
// (and to those it is connected to later); destinationForMixer reaches one connection alone.
class AVAudioMixing {
public:
    virtual ~AVAudioMixing() = default;

    float volume() const { return volume_; }
    void setVolume(float volume);
    float pan() const { return pan_; }
    void setPan(float pan);

    // The settings of this node's connection into that mixer bus; none when not connected there.
    std::shared_ptr<AVAudioMixingDestination> destinationForMixer(const std::shared_ptr<AVAudioNode>& mixer,
                                                                  AVAudioNodeBus bus);

private:
    virtual AVAudioNode* mixingNode() = 0;
    float volume_ = 1;
    float pan_ = 0;
};
