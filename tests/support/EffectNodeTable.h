#pragma once

// The delay, phaser and reverb nodes built on the filter family's node: made by their own make(), reached
// through the filter family's handle.

#include "EffectKernelTable.h"
#include "FilterNodeTable.h"
#include "SXChowningReverb.h"
#include "SXCombFilterReverb.h"
#include "SXCostelloReverb.h"
#include "SXFlatFrequencyResponseReverb.h"
#include "SXPhaser.h"
#include "SXVariableDelay.h"
#include "SXZitaReverb.h"

struct EffectNodeMember {
    std::string name;  // the kernel table's name: the node's without "SX"
    std::string subtype;
    AudioComponentDescription description;
    std::function<FilterNodeHandle(const std::shared_ptr<SXNode>& input)> make;

    const EffectKernelMember& kernel() const {
        for (const auto& k : effectKernelMembers())
            if (k.name == name) return k;
        throw std::logic_error("no kernel member " + name);
    }
};

template <typename Node>
EffectNodeMember effectNodeMember(std::string name) {
    return {std::move(name), Node::subtype, Node::ComponentDescription(),
            [](const std::shared_ptr<SXNode>& input) { return filterNodeHandle(Node::make(input)); }};
}

inline const std::vector<EffectNodeMember>& effectNodeMembers() {
    static const std::vector<EffectNodeMember> members = {
        effectNodeMember<SXVariableDelay>("VariableDelay"),
        effectNodeMember<SXPhaser>("Phaser"),
        effectNodeMember<SXZitaReverb>("ZitaReverb"),
        effectNodeMember<SXCostelloReverb>("CostelloReverb"),
        effectNodeMember<SXFlatFrequencyResponseReverb>("FlatFrequencyResponseReverb"),
        effectNodeMember<SXCombFilterReverb>("CombFilterReverb"),
        effectNodeMember<SXChowningReverb>("ChowningReverb"),
    };
    return members;
}
