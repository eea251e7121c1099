/*
 * Builds parameters and parameter trees for audio units, and looks parameters up by key. The three
 * creation functions all end in AUParameterTree::createParameter, with range bounds narrowed from
 * double to AUValue on the way. Trees made here also get a callback that turns values into text.
 */
#include "AUParameterHelpers.h"

#include <cstdio>

std::shared_ptr<AUParameter> parameterWithIdentifier(const std::string& identifier, const std::string& name,
                                                     AUParameterAddress address, AUValue min, AUValue max,
                                                     AudioUnitParameterUnit unit, AudioUnitParameterOptions flags) {
    return AUParameterTree::createParameter(identifier, name, address, min, max, unit, std::nullopt, flags,
                                            std::nullopt, std::nullopt);
}

std::shared_ptr<AUParameter> parameterWithIdentifier(const std::string& identifier, const std::string& name,
                                                     AUParameterAddress address, ClosedRange<double> range,
                                                     AudioUnitParameterUnit unit, AudioUnitParameterOptions flags) {
    return parameterWithIdentifier(identifier, name, address, AUValue(range.lowerBound), AUValue(range.upperBound),
                                   unit, flags);
}

std::shared_ptr<AUParameter> createParameter(const std::string& identifier, const std::string& name,
                                             AUParameterAddress address, ClosedRange<double> range,
                                             AudioUnitParameterUnit unit, AudioUnitParameterOptions flags) {
    return AUParameterTree::createParameter(identifier, name, address, AUValue(range.lowerBound),
                                            AUValue(range.upperBound), unit, std::nullopt, flags, std::nullopt,
                                            std::nullopt);
}

std::shared_ptr<AUParameterTree> treeWithChildren(std::vector<std::shared_ptr<AUParameterNode>> children) {
    auto tree = AUParameterTree::createTree(std::move(children));
    // The callback captures nothing, so it depends on no object's lifetime. A null value means the
    // parameter's current one: 0.5 reads as 0.500.
    tree->setImplementorStringFromValueCallback([](AUParameter* param, const AUValue* value) {
        // The longest finite float has 39 digits before the point; with sign, point, three
        // decimals and terminator that is 45 characters, so 64 hold it.
        char text[64];
        std::snprintf(text, sizeof text, "%.3f", double(value ? *value : param->value()));
        return std::string(text);
    });
    return tree;
}

std::shared_ptr<AUParameter> parameterForKey(const AUParameterTree& tree, const std::string& identifier) {
    // The cast gives null both for a null node and for one that is not a parameter, so callers
    // need a single null check.
    return std::dynamic_pointer_cast<AUParameter>(tree.valueForKey(identifier));
}
