#pragma once

#include "AVAudioNode.h"
#include "AVAudioUnit.h"
#include "KeyValueCoding.h"
#include "SXOutput.h"

#include <concepts>
#include <memory>
#include <vector>

// The base of every audio node: one platform node (a plain node, a mixer, or an audio unit) in the
// process's engine, offered to the connection layer as this node's output.
//
// Writing a node class:
//  - hold nodes by std::shared_ptr; give the class static make(...) functions when construction needs
//    the node's own shared pointer (connecting an input to it, an instantiation completion holding it
//    weakly); constructors only run the base initialiser;
//  - a wrapper of a ready platform object passes it to the matching base constructor with attach true;
//    a node on its own in-process unit starts with the plain constructor and, once the unit exists,
//    sets avAudioUnit and avAudioNode to it;
//  - adopt SXInput (public) when it takes input and SXToggleable when it starts and stops;
//  - override detach() to do more when leaving the engine;
//  - publish each parameter property in the constructor (KeyValueCoding::publish) and call didChangeValue
//    with its key in its setter once the value is stored, so that it can be read, written and observed by key.
class SXNode : public virtual SXOutput, public KeyValueCoding {
public:
    // A placeholder platform node, attached nowhere.
    SXNode();
    // The node, no unit; attached to SXManager::engine() when `attach` is true.
    SXNode(std::shared_ptr<AVAudioNode> avAudioNode, bool attach);
    // The unit as both fields; attached to SXManager::engine() when `attach` is true.
    SXNode(std::shared_ptr<AVAudioUnit> avAudioUnit, bool attach);
    template <std::derived_from<AVAudioUnit> Unit>
    SXNode(std::shared_ptr<Unit> avAudioUnit, bool attach)
        : SXNode(std::shared_ptr<AVAudioUnit>(std::move(avAudioUnit)), attach) {}
    ~SXNode() override = default;

    virtual std::shared_ptr<AVAudioNode> avAudioNode() const { return avAudioNode_; }
    virtual void setAvAudioNode(std::shared_ptr<AVAudioNode> node) { avAudioNode_ = std::move(node); }
    virtual std::shared_ptr<AVAudioUnit> avAudioUnit() const { return avAudioUnit_; }
    virtual void setAvAudioUnit(std::shared_ptr<AVAudioUnit> unit) { avAudioUnit_ = std::move(unit); }
    // The object every connection, attachment and detachment of the node uses.
    virtual std::shared_ptr<AVAudioNode> avAudioUnitOrNode() const;

    std::shared_ptr<AVAudioNode> outputNode() const override { return avAudioUnitOrNode(); }

    // Adds a connection from this node to that input bus of the target, keeping the existing ones.
    void addConnectionPoint(const std::shared_ptr<SXNode>& node, int bus);

    // Takes the platform object out of the engine it belongs to; the node stays usable.
    virtual void detach();
    // The same as detach() (despite the name, the node leaves the engine).
    void disconnect();
    // Detaches each of the nodes that belongs to an engine; this node is not touched.
    void disconnect(const std::vector<std::shared_ptr<AVAudioNode>>& nodes);

private:
    std::shared_ptr<AVAudioNode> avAudioNode_;
    std::shared_ptr<AVAudioUnit> avAudioUnit_;
};
