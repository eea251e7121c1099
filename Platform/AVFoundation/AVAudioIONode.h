#pragma once

#include "AVAudioNode.h"

// The engine's device ends. The output node is the sink every render cycle pulls from; the input node
// delivers the device's input.
class AVAudioOutputNode : public AVAudioNode {
public:
    AVAudioNodeBus numberOfInputs() const override { return 1; }
    AVAudioNodeBus numberOfOutputs() const override { return 0; }
    const char* className() const override { return "AVAudioOutputNode"; }
};

class AVAudioInputNode : public AVAudioNode {
public:
    AVAudioNodeBus numberOfInputs() const override { return 0; }
    AVAudioNodeBus numberOfOutputs() const override { return 1; }
    const char* className() const override { return "AVAudioInputNode"; }
};
