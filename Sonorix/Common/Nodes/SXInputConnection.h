#pragma once

#include "AVAudioConnectionPoint.h"

#include <memory>

class SXInput;

// An input together with one of its input buses. Keeps the input alive while it exists.
class SXInputConnection {
public:
    SXInputConnection(std::shared_ptr<SXInput> node, int bus) : node_(std::move(node)), bus_(bus) {}
    virtual ~SXInputConnection() = default;

    virtual std::shared_ptr<SXInput> node() const { return node_; }
    virtual void setNode(std::shared_ptr<SXInput> node) { node_ = std::move(node); }
    virtual int bus() const { return bus_; }
    virtual void setBus(int bus) { bus_ = bus; }

    // A new point for the input's `inputNode` and the bus, made at each read.
    virtual AVAudioConnectionPoint avConnection() const;

private:
    std::shared_ptr<SXInput> node_;
    int bus_;
};
