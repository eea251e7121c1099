/*
 * Builds groups of parameters and finds nodes below them by identifier, by path or by a full walk.
 * A group owns its children through shared pointers, while each child points back weakly, so the
 * two never keep each other alive.
 */
#include "AUParameterGroup.h"

std::shared_ptr<AUParameterGroup> AUParameterGroup::make(std::string identifier, std::string name,
                                                         std::vector<std::shared_ptr<AUParameterNode>> children) {
    // A shared pointer must own the group before adopt runs, since weak_from_this is empty until
    // then.
    std::shared_ptr<AUParameterGroup> group(new AUParameterGroup(std::move(identifier), std::move(name)));
    group->adopt(std::move(children));
    return group;
}

void AUParameterGroup::adopt(std::vector<std::shared_ptr<AUParameterNode>> children) {
    children_.clear();
    for (auto& child : children) {
        if (!child) continue;
        // Set before the move below, which leaves child null.
        child->parent_ = weak_from_this();
        children_.push_back(std::move(child));
    }
}

std::vector<std::shared_ptr<AUParameter>> AUParameterGroup::allParameters() const {
    std::vector<std::shared_ptr<AUParameter>> result;
    for (auto& child : children_) {
        if (auto param = std::dynamic_pointer_cast<AUParameter>(child)) {
            result.push_back(param);
        } else if (auto group = std::dynamic_pointer_cast<AUParameterGroup>(child)) {
            auto inner = group->allParameters();
            result.insert(result.end(), inner.begin(), inner.end());
        }
    }
    return result;
}

std::shared_ptr<AUParameterNode> AUParameterGroup::valueForKey(const std::string& key) const {
    // Of children with equal identifiers, the first is found.
    for (auto& child : children_)
        if (child->identifier() == key) return child;
    return nullptr;
}

std::shared_ptr<AUParameterNode> AUParameterGroup::valueForKeyPath(const std::string& keyPath) const {
    auto dot = keyPath.find('.');
    // For "a.b.c" this looks up "a" here and hands "b.c" to that group; a path that goes on past a
    // parameter gives null.
    auto first = valueForKey(keyPath.substr(0, dot));
    if (dot == std::string::npos || !first) return first;
    auto group = std::dynamic_pointer_cast<AUParameterGroup>(first);
    return group ? group->valueForKeyPath(keyPath.substr(dot + 1)) : nullptr;
}
