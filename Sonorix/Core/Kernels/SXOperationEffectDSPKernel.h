#pragma once

#include "SXBuffered.h"
#include "SXOperationKernel.h"

// Runs the effect's program once per frame: input channels 0 and 1 into registers 14 and 15, the parameters
// into registers 0 ... 13, then one value popped per output channel (channel 0 first); registers 0 ... 13 go
// back to the parameters, so a program may change them. Stopped, or without a compiled program, it copies its
// input to its output.
class SXOperationEffectDSPKernel : public SXOperationKernel, public SXBuffered {
public:
    SXOperationEffectDSPKernel() { start(); }

    void process(uint32_t frameCount, uint32_t bufferOffset) override;
};
