#pragma once

#include "AUParameterGroup.h"

// The root of a unit's parameters, with the factories that make its nodes.
class AUParameterTree : public AUParameterGroup {
public:
    static std::shared_ptr<AUParameter> createParameter(
        std::string identifier, std::string name, AUParameterAddress address, AUValue min, AUValue max,
        AudioUnitParameterUnit unit, std::optional<std::string> unitName, AudioUnitParameterOptions flags,
        std::optional<std::vector<std::string>> valueStrings = std::nullopt,
        std::optional<std::vector<AUParameterAddress>> dependentParameters = std::nullopt);
    static std::shared_ptr<AUParameterGroup> createGroup(std::string identifier, std::string name,
                                                         std::vector<std::shared_ptr<AUParameterNode>> children);
    static std::shared_ptr<AUParameterTree> createTree(std::vector<std::shared_ptr<AUParameterNode>> children);

    // The parameter at an address (anywhere in the tree), or none. Does not allocate.
    std::shared_ptr<AUParameter> parameterWithAddress(AUParameterAddress address) const;
    // Calls f(AUParameter&) for every parameter, in address order. Allocates nothing: a render thread may call it.
    template <typename F>
    void forEachParameter(F&& f) const {
        for (const auto& entry : byAddress_) f(*entry.second);
    }

private:
    AUParameterTree() : AUParameterGroup("", "") {}
    std::vector<std::pair<AUParameterAddress, std::shared_ptr<AUParameter>>> byAddress_;  // sorted
};
