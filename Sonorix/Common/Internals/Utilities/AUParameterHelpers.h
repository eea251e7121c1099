#pragma once

#include "AUParameterTree.h"
#include "ClosedRange.h"

#include <memory>
#include <string>
#include <vector>

// Parameter options of the framework's units: readable, writable and can-ramp; or without can-ramp.
constexpr AudioUnitParameterOptions kSXParameterOptionsDefault =
    kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable | kAudioUnitParameterFlag_CanRamp;
constexpr AudioUnitParameterOptions kSXParameterOptionsNoRamp =
    kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable;
static_assert(kSXParameterOptionsDefault == 0xC2000000u && kSXParameterOptionsNoRamp == 0xC0000000u);

// A parameter with no unit name, value strings or dependent parameters.
std::shared_ptr<AUParameter> parameterWithIdentifier(const std::string& identifier, const std::string& name,
                                                     AUParameterAddress address, AUValue min, AUValue max,
                                                     AudioUnitParameterUnit unit, AudioUnitParameterOptions flags = 0);
// The same with the bounds taken from a range.
std::shared_ptr<AUParameter> parameterWithIdentifier(const std::string& identifier, const std::string& name,
                                                     AUParameterAddress address, ClosedRange<double> range,
                                                     AudioUnitParameterUnit unit, AudioUnitParameterOptions flags);
std::shared_ptr<AUParameter> createParameter(const std::string& identifier, const std::string& name,
                                             AUParameterAddress address, ClosedRange<double> range,
                                             AudioUnitParameterUnit unit, AudioUnitParameterOptions flags);

// A tree of the children whose parameters show their values with three decimals.
std::shared_ptr<AUParameterTree> treeWithChildren(std::vector<std::shared_ptr<AUParameterNode>> children);
template <typename Node>
std::shared_ptr<AUParameterTree> treeWithChildren(const std::vector<std::shared_ptr<Node>>& children) {
    return treeWithChildren(std::vector<std::shared_ptr<AUParameterNode>>(children.begin(), children.end()));
}

// The tree's parameter with that identifier among its children; null when the key is unknown or names a group.
std::shared_ptr<AUParameter> parameterForKey(const AUParameterTree& tree, const std::string& identifier);
