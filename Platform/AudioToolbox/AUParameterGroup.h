#pragma once

#include "AUParameter.h"

#include <map>

// A group of parameters and groups, children kept in the order given.
class AUParameterGroup : public AUParameterNode {
public:
    // Adopts the children: each child's parent becomes this group.
    static std::shared_ptr<AUParameterGroup> make(std::string identifier, std::string name,
                                                  std::vector<std::shared_ptr<AUParameterNode>> children);

    const std::vector<std::shared_ptr<AUParameterNode>>& children() const { return children_; }
    // Every parameter below this group, depth first in children order.
    std::vector<std::shared_ptr<AUParameter>> allParameters() const;
    // The direct child with that identifier (a parameter or a group), or none.
    std::shared_ptr<AUParameterNode> valueForKey(const std::string& key) const;
    // A dot-separated path of identifiers.
    std::shared_ptr<AUParameterNode> valueForKeyPath(const std::string& keyPath) const;

protected:
    AUParameterGroup(std::string identifier, std::string name) : AUParameterNode(std::move(identifier), std::move(name)) {}
    void adopt(std::vector<std::shared_ptr<AUParameterNode>> children);

private:
    std::vector<std::shared_ptr<AUParameterNode>> children_;
};
