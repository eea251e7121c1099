#pragma once

#include "SXAudioUnitInstantiation.h"
#include "SXComponent.h"
#include "SXInput.h"
#include "SXLog.h"
#include "SXNode.h"

#include <concepts>
#include <functional>
#include <memory>

// Instantiates a node's registered unit the way every effect node does: the callback holds the node weakly,
// makes the unit the node's platform node, keeps it (cast to the node's unit class) in `unitField`, lets
// `configure` set the unit up, and then feeds the node its input when one is given (to a node that takes
// input). The callback runs before this returns.
template <typename Node, typename Unit>
void instantiateNodeUnit(const std::shared_ptr<Node>& node, std::shared_ptr<Unit> Node::*unitField,
                         const std::shared_ptr<SXNode>& input, std::function<void(Unit&)> configure = nullptr) {
    std::weak_ptr<Node> weakNode = node;
    SXAudioUnitInstantiation::instantiate(
        componentDescriptionOf<Node>(),
        [weakNode, unitField, input, configure = std::move(configure)](std::shared_ptr<AVAudioUnit> unit) {
            auto self = weakNode.lock();
            if (!self) {
                SXLog("Error: self is nil");
                return;
            }
            self->setAvAudioUnit(unit);
            self->setAvAudioNode(unit);
            auto& kept = (*self).*unitField;
            kept = std::dynamic_pointer_cast<Unit>(unit->auAudioUnit());
            if (kept && configure) configure(*kept);
            if constexpr (std::derived_from<Node, SXInput>)
                if (input) input->connect(self->nextInput());
        });
}
