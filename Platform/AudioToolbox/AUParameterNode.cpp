/*
 * Works out a node's path and the callbacks in force for it by climbing the weak parent links,
 * locking each parent while it is asked.
 */
#include "AUParameterNode.h"

std::string AUParameterNode::keyPath() const {
    auto parent = parent_.lock();
    if (!parent || !parent->parent_.lock()) return identifier_;  // the root contributes nothing
    return parent->keyPath() + "." + identifier_;
}

// The pointer refers to the owning node's member, so it holds only while that node lives and its
// callback is not replaced.
const AUImplementorValueObserver* AUParameterNode::resolvedObserver() const {
    if (valueObserver_) return &valueObserver_;
    auto parent = parent_.lock();
    return parent ? parent->resolvedObserver() : nullptr;
}

const AUImplementorValueProvider* AUParameterNode::resolvedProvider() const {
    if (valueProvider_) return &valueProvider_;
    auto parent = parent_.lock();
    return parent ? parent->resolvedProvider() : nullptr;
}

const AUImplementorStringFromValueCallback* AUParameterNode::resolvedStringFromValue() const {
    if (stringFromValue_) return &stringFromValue_;
    auto parent = parent_.lock();
    return parent ? parent->resolvedStringFromValue() : nullptr;
}
