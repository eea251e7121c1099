#pragma once

#include "AUAudioUnit.h"
#include "SXTypeName.h"

#include <concepts>
#include <string>
#include <type_traits>

// A node type whose Audio Unit class is registered under a component description: it declares
//   static AudioComponentDescription ComponentDescription();   (or a static data member of that name)
template <typename Node>
concept AUComponent = requires {
    { Node::ComponentDescription } -> std::convertible_to<AudioComponentDescription>;
} || requires {
    { Node::ComponentDescription() } -> std::convertible_to<AudioComponentDescription>;
};

// An AUComponent that also names its unit class:  using SXAudioUnitType = SXMoogLadderAudioUnit;
template <typename Node>
concept SXComponent = AUComponent<Node> && requires { typename Node::SXAudioUnitType; } &&
                      std::derived_from<typename Node::SXAudioUnitType, AUAudioUnit>;

template <AUComponent Node>
AudioComponentDescription componentDescriptionOf() {
    if constexpr (requires { Node::ComponentDescription(); })
        return Node::ComponentDescription();
    else
        return Node::ComponentDescription;
}

// The name a node's unit is registered under: "Local " and the node type's unqualified name.
template <typename Node>
std::string localComponentName() {
    return "Local " + SXTypeName<Node>();
}

// Registers the node's unit class in the process under its description, as "Local <Node>" with version
// 0xFFFFFFFF. Every node initialiser calls it, before it instantiates its unit; registering again is harmless.
template <SXComponent Node>
void registerComponent() {
    AUAudioUnit::registerSubclass<typename Node::SXAudioUnitType>(componentDescriptionOf<Node>(),
                                                                  localComponentName<Node>(), 0xFFFFFFFF);
}
