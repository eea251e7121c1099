/*
 * Lets one test loop drive filter nodes of unrelated classes. For each class, filterNodeMember()
 * records its static facts and two makers; calling a maker creates a node and passes it to
 * filterNodeHandle(), which wraps its methods in closures that no longer mention the class.
 * Building the table creates no node. A row reaches its expected parameters through kernel(),
 * which searches the kernel table by name.
 */
#pragma once

// Every kernel member of the filter family as a node: made by its own make(), reached through one handle.

#include "FilterKernelTable.h"
#include "SXBandPassButterworthFilter.h"
#include "SXBandRejectButterworthFilter.h"
#include "SXEqualizerFilter.h"
#include "SXFormantFilter.h"
#include "SXHighPassButterworthFilter.h"
#include "SXHighShelfParametricEqualizerFilter.h"
#include "SXKorgLowPassFilter.h"
#include "SXLowPassButterworthFilter.h"
#include "SXLowShelfParametricEqualizerFilter.h"
#include "SXModalResonanceFilter.h"
#include "SXMoogLadder.h"
#include "SXPeakingParametricEqualizerFilter.h"
#include "SXResonantFilter.h"
#include "SXRolandTB303Filter.h"
#include "SXStringResonator.h"
#include "SXThreePoleLowpassFilter.h"
#include "SXToneComplementFilter.h"
#include "SXToneFilter.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct FilterNodeHandle {
    // Keeps the node alive for the handle, as do the closures below that capture it. A copied
    // handle therefore refers to the same node, not to a new one.
    std::shared_ptr<SXNode> node;
    // Taken once when the handle is made; ramp asks the node for its unit again on each call.
    std::shared_ptr<SXFilterAudioUnit> unit;
    // Not owning: valid only while the node lives, so do not keep it beyond the handle.
    SXToggleable* toggle = nullptr;
    std::function<double(AUParameterAddress)> value;
    std::function<void(AUParameterAddress, double)> setValue;
    std::function<std::shared_ptr<AUParameter>(AUParameterAddress)> parameter;
    std::function<double()> rampDuration;
    std::function<void(double)> setRampDuration;
    std::function<void()> clear;
    // The kernel's ramp at an address (null without a unit).
    std::function<const SXLinearParameterRamp*(AUParameterAddress)> ramp;
};

// Node must offer the methods called here and name its kernel class as SXKernelType. A node class
// without that name needs another wrapper, as the chorus and flanger have in the effect node
// table.
template <typename Node>
FilterNodeHandle filterNodeHandle(const std::shared_ptr<Node>& node) {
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
    h.ramp = [node](AUParameterAddress a) -> const SXLinearParameterRamp* {
        // The downcast is unchecked, so SXKernelType must be the class the unit really holds. A
        // null kernel stays null through the cast and gives a null ramp below.
        auto* kernel = node->internalAU() ? static_cast<typename Node::SXKernelType*>(node->internalAU()->kernel())
                                          : nullptr;
        // Points into the kernel rather than at a copy, so the result must not outlive the kernel.
        return kernel ? &kernel->ramp(a) : nullptr;
    };
    return h;
}

struct FilterNodeMember {
    std::string name;  // the kernel table's name: the node's without "SX"
    std::string subtype;
    std::string initializer;
    AudioComponentDescription description;
    // The node with its defaults, fed `input` when one is given.
    std::function<FilterNodeHandle(const std::shared_ptr<SXNode>& input)> make;
    // The node made with every parameter given (in address order).
    std::function<FilterNodeHandle(const std::vector<double>& values)> makeWith;

    // Joins the two tables by name, not by position, so their orders may differ.
    const FilterKernelMember& kernel() const {
        for (const auto& k : filterKernelMembers())
            if (k.name == name) return k;
        // Reached when a node row has no kernel row of the same spelling; throwing names the
        // culprit instead of returning a dangling reference.
        throw std::logic_error("no kernel member " + name);
    }
};

template <typename Node>
FilterNodeMember filterNodeMember(std::string name) {
    FilterNodeMember m;
    m.name = std::move(name);
    m.subtype = Node::subtype;
    m.initializer = Node::initializerName;
    m.description = Node::ComponentDescription();
    // Captures nothing: Node is fixed by the template, so the row can be copied freely and each
    // call makes a fresh node.
    m.make = [](const std::shared_ptr<SXNode>& input) { return filterNodeHandle(Node::make(input)); };
    m.makeWith = [](const std::vector<double>& values) {
        // make() takes its values as separate arguments, but a vector's length is known only at
        // run time. Copying into the fixed-size Values lets std::apply spread them: with two
        // values, {800, 0.3} becomes make(nullptr, 800, 0.3), the null meaning no input.
        return std::apply(
            [](auto... v) { return filterNodeHandle(Node::make(nullptr, v...)); },
            [&] {
                typename Node::Values array{};
                // The count comes from Values, not from the vector: values must hold at least that
                // many entries, and extra ones are ignored.
                std::copy_n(values.begin(), array.size(), array.begin());
                return array;
            }());
    };
    return m;
}

inline const std::vector<FilterNodeMember>& filterNodeMembers() {
    // A new filter needs a row here and one of the same name in filterKernelMembers(), or kernel()
    // throws for it.
    static const std::vector<FilterNodeMember> members = {
        filterNodeMember<SXMoogLadder>("MoogLadder"),
        filterNodeMember<SXKorgLowPassFilter>("KorgLowPassFilter"),
        filterNodeMember<SXRolandTB303Filter>("RolandTB303Filter"),
        filterNodeMember<SXThreePoleLowpassFilter>("ThreePoleLowpassFilter"),
        filterNodeMember<SXResonantFilter>("ResonantFilter"),
        filterNodeMember<SXToneFilter>("ToneFilter"),
        filterNodeMember<SXToneComplementFilter>("ToneComplementFilter"),
        filterNodeMember<SXLowShelfParametricEqualizerFilter>("LowShelfParametricEqualizerFilter"),
        filterNodeMember<SXHighShelfParametricEqualizerFilter>("HighShelfParametricEqualizerFilter"),
        filterNodeMember<SXPeakingParametricEqualizerFilter>("PeakingParametricEqualizerFilter"),
        filterNodeMember<SXEqualizerFilter>("EqualizerFilter"),
        filterNodeMember<SXLowPassButterworthFilter>("LowPassButterworthFilter"),
        filterNodeMember<SXHighPassButterworthFilter>("HighPassButterworthFilter"),
        filterNodeMember<SXBandPassButterworthFilter>("BandPassButterworthFilter"),
        filterNodeMember<SXBandRejectButterworthFilter>("BandRejectButterworthFilter"),
        filterNodeMember<SXFormantFilter>("FormantFilter"),
        filterNodeMember<SXModalResonanceFilter>("ModalResonanceFilter"),
        filterNodeMember<SXStringResonator>("StringResonator"),
    };
    return members;
}
