/*
 * Holds a node's platform object and has the shared engine and its manager attach, connect and
 * detach it. The unit stands for the node where there is one, otherwise the plain node does.
 */
#include "SXNode.h"

#include "AVAudioEngine.h"
#include "SXManager.h"
#include "SXSettings.h"

SXNode::SXNode() : avAudioNode_(AVAudioNode::make()) {}

SXNode::SXNode(std::shared_ptr<AVAudioNode> avAudioNode, bool attach) : avAudioNode_(std::move(avAudioNode)) {
    if (attach) SXManager::engine()->attach(avAudioNode_);
}

// avAudioNode_ is declared first and so copies the pointer before avAudioUnit_ moves it away;
// swapping the fields would leave avAudioNode_ null.
SXNode::SXNode(std::shared_ptr<AVAudioUnit> avAudioUnit, bool attach)
    : avAudioNode_(avAudioUnit), avAudioUnit_(std::move(avAudioUnit)) {
    if (attach) SXManager::engine()->attach(avAudioNode_);
}

std::shared_ptr<AVAudioNode> SXNode::avAudioUnitOrNode() const {
    if (auto unit = avAudioUnit()) return unit;
    return avAudioNode();
}

void SXNode::addConnectionPoint(const std::shared_ptr<SXNode>& node, int bus) {
    auto points = connectionPoints();
    points.emplace_back(node->avAudioUnitOrNode(), AVAudioNodeBus(bus));
    SXManager::connect(outputNode(), points, 0, SXSettings::audioFormat());
}

void SXNode::detach() { SXManager::detach({avAudioUnitOrNode()}); }

void SXNode::disconnect() { detach(); }

void SXNode::disconnect(const std::vector<std::shared_ptr<AVAudioNode>>& nodes) { SXManager::detach(nodes); }
