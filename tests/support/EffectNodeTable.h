#pragma once

// The delay, phaser and reverb nodes built on the filter family's node: made by their own make(), reached
// through the filter family's handle.

#include "EffectKernelTable.h"
#include "FilterNodeTable.h"
#include "SXChorus.h"
#include "SXChowningReverb.h"
#include "SXCombFilterReverb.h"
#include "SXCostelloReverb.h"
#include "SXFlanger.h"
#include "SXFlatFrequencyResponseReverb.h"
#include "SXPhaser.h"
#include "SXStereoDelay.h"
#include "SXVariableDelay.h"
#include "SXZitaReverb.h"

struct EffectNodeMember {
    std::string name;  // the kernel table's name: the node's without "SX"
    std::string subtype;
    AudioComponentDescription description;
    std::function<FilterNodeHandle(const std::shared_ptr<SXNode>& input)> make;
    std::span<const SXFilterParameter> parameters;
};

// The chorus and flanger share one kernel class, which their nodes do not name: a handle without ramps.
template <typename Node>
FilterNodeHandle modulatedDelayHandle(const std::shared_ptr<Node>& node) {
    FilterNodeHandle h;
    h.node = node;
    h.unit = node->internalAU();
    h.toggle = node.get();
    h.value = [node](AUParameterAddress a) { return node->parameterValue(a); };
    h.setValue = [node](AUParameterAddress a, double v) { node->setParameterValue(a, v); };
    h.parameter = [node](AUParameterAddress a) { return node->parameter(a); };
    h.rampDuration = [node] { return node->rampDuration(); };
    h.setRampDuration = [node](double s) { node->setRampDuration(s); };
    h.clear = [node] { node->clear(); };
    h.ramp = [](AUParameterAddress) -> const SXLinearParameterRamp* { return nullptr; };
    return h;
}

template <typename Node>
EffectNodeMember effectNodeMember(std::string name) {
    return {std::move(name), Node::subtype, Node::ComponentDescription(),
            [](const std::shared_ptr<SXNode>& input) { return filterNodeHandle(Node::make(input)); },
            Node::SXKernelType::parameters};
}

template <typename Node>
EffectNodeMember modulatedDelayMember(std::string name) {
    return {std::move(name), Node::subtype, Node::ComponentDescription(),
            [](const std::shared_ptr<SXNode>& input) { return modulatedDelayHandle(Node::make(input)); },
            Node::SXKernelType::parameters};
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

// Every node of the delays, modulation and reverbs, for runs that need no kernel table.
inline const std::vector<EffectNodeMember>& allEffectNodeMembers() {
    static const std::vector<EffectNodeMember> members = [] {
        auto all = effectNodeMembers();
        all.push_back(effectNodeMember<SXStereoDelay>("StereoDelay"));
        all.push_back(modulatedDelayMember<SXChorus>("Chorus"));
        all.push_back(modulatedDelayMember<SXFlanger>("Flanger"));
        return all;
    }();
    return members;
}
