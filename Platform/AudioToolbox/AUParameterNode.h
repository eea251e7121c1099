#pragma once

#include "AURenderEvent.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class AUParameter;

using AUParameterObserver = std::function<void(AUParameterAddress address, AUValue value)>;
using AUImplementorValueObserver = std::function<void(AUParameter* param, AUValue value)>;
using AUImplementorValueProvider = std::function<AUValue(AUParameter* param)>;
using AUImplementorStringFromValueCallback =
    std::function<std::string(AUParameter* param, const AUValue* value)>;
using AUImplementorValueFromStringCallback = std::function<AUValue(AUParameter* param, const std::string& string)>;

// A node of a parameter tree: a parameter or a group. The implementor callbacks set on a node serve
// every parameter below it that has none of its own (the tree root usually holds them).
class AUParameterNode : public std::enable_shared_from_this<AUParameterNode> {
public:
    virtual ~AUParameterNode() = default;

    const std::string& identifier() const { return identifier_; }
    const std::string& displayName() const { return displayName_; }
    // Dot-separated identifiers from the tree's first level down to this node.
    std::string keyPath() const;

    AUImplementorValueObserver implementorValueObserver() const { return valueObserver_; }
    void setImplementorValueObserver(AUImplementorValueObserver block) { valueObserver_ = std::move(block); }
    AUImplementorValueProvider implementorValueProvider() const { return valueProvider_; }
    void setImplementorValueProvider(AUImplementorValueProvider block) { valueProvider_ = std::move(block); }
    AUImplementorStringFromValueCallback implementorStringFromValueCallback() const { return stringFromValue_; }
    void setImplementorStringFromValueCallback(AUImplementorStringFromValueCallback block) {
        stringFromValue_ = std::move(block);
    }

    std::shared_ptr<AUParameterNode> parentNode() const { return parent_.lock(); }

protected:
    AUParameterNode(std::string identifier, std::string displayName)
        : identifier_(std::move(identifier)), displayName_(std::move(displayName)) {}

    // The callbacks in force for this node: its own, else the nearest ancestor's.
    const AUImplementorValueObserver* resolvedObserver() const;
    const AUImplementorValueProvider* resolvedProvider() const;
    const AUImplementorStringFromValueCallback* resolvedStringFromValue() const;

private:
    friend class AUParameterGroup;
    std::string identifier_;
    std::string displayName_;
    std::weak_ptr<AUParameterNode> parent_;
    AUImplementorValueObserver valueObserver_;
    AUImplementorValueProvider valueProvider_;
    AUImplementorStringFromValueCallback stringFromValue_;
};
