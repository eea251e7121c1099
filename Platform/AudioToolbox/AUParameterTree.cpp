/*
 * Makes the nodes of a parameter tree and indexes its parameters by address. createTree gathers
 * the parameters from groups that are already filled and sorts them into one vector; address
 * lookups and the in-order walk then use that vector and need not climb through the groups.
 */
#include "AUParameterTree.h"

#include <algorithm>

std::shared_ptr<AUParameter> AUParameterTree::createParameter(
    std::string identifier, std::string name, AUParameterAddress address, AUValue min, AUValue max,
    AudioUnitParameterUnit unit, std::optional<std::string> unitName, AudioUnitParameterOptions flags,
    std::optional<std::vector<std::string>> valueStrings, std::optional<std::vector<AUParameterAddress>> dependents) {
    return std::make_shared<AUParameter>(std::move(identifier), std::move(name), address, min, max, unit,
                                         std::move(unitName), flags, std::move(valueStrings), std::move(dependents));
}

std::shared_ptr<AUParameterGroup> AUParameterTree::createGroup(std::string identifier, std::string name,
                                                               std::vector<std::shared_ptr<AUParameterNode>> children) {
    return AUParameterGroup::make(std::move(identifier), std::move(name), std::move(children));
}

std::shared_ptr<AUParameterTree> AUParameterTree::createTree(std::vector<std::shared_ptr<AUParameterNode>> children) {
    // The constructor is private, out of reach of make_shared, and the tree must be owned before
    // adopt hands out weak pointers to it.
    std::shared_ptr<AUParameterTree> tree(new AUParameterTree());
    tree->adopt(std::move(children));
    for (auto& param : tree->allParameters()) tree->byAddress_.emplace_back(param->address(), param);
    // First parameter of an address wins, as the order of the children.
    std::stable_sort(tree->byAddress_.begin(), tree->byAddress_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return tree;
}

std::shared_ptr<AUParameter> AUParameterTree::parameterWithAddress(AUParameterAddress address) const {
    // Finds the first entry not below the address. With 1, 4, 4, 9 stored, 4 gives the earlier of
    // its two, 5 lands on 9 and gives null, and 10 reaches the end, which is checked before the
    // entry is read.
    auto it = std::lower_bound(byAddress_.begin(), byAddress_.end(), address,
                               [](const auto& entry, AUParameterAddress a) { return entry.first < a; });
    return it != byAddress_.end() && it->first == address ? it->second : nullptr;
}
