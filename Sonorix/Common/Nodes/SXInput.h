#pragma once

#include "SXInputConnection.h"
#include "SXOutput.h"

// Something that takes audio input (and, as every input, has an output). Every member has a default
// that an adopter may replace; the connection operations always reach them through this class.
class SXInput : public virtual SXOutput {
public:
    // Where inputs land: by default the object's own output node.
    virtual std::shared_ptr<AVAudioNode> inputNode() const { return outputNode(); }
    // The next free bus of `inputNode`: a mixer's next available input bus, else 0. Nothing is reserved.
    virtual std::shared_ptr<SXInputConnection> nextInput();
    virtual void disconnectInput();
    virtual void disconnectInput(int bus);
    // A new connection of this input and the bus.
    virtual std::shared_ptr<SXInputConnection> input(int bus);

    std::shared_ptr<SXInput> sharedInput() { return std::dynamic_pointer_cast<SXInput>(shared_from_this()); }
};
