#pragma once

#include <cstdint>
#include <memory>

class AVAudioNode;
using AVAudioNodeBus = uint32_t;

// One end of a connection: a node (held weakly, so it may be gone) and one of its busses.
class AVAudioConnectionPoint {
public:
    AVAudioConnectionPoint(const std::shared_ptr<AVAudioNode>& node, AVAudioNodeBus bus) : node_(node), bus_(bus) {}

    std::shared_ptr<AVAudioNode> node() const { return node_.lock(); }
    AVAudioNodeBus bus() const { return bus_; }

    bool operator==(const AVAudioConnectionPoint& other) const {
        return !node_.owner_before(other.node_) && !other.node_.owner_before(node_) && bus_ == other.bus_;
    }

private:
    std::weak_ptr<AVAudioNode> node_;
    AVAudioNodeBus bus_;
};
