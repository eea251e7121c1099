#pragma once

#include "SXOperationKernel.h"
#include "SXOutputBuffered.h"

// Runs the generator's program once per frame while started, with the parameters in registers 0 ... 13 and a
// pending trigger holding its register at 1 for the whole of the next process call; one value popped per
// output channel. Stopped, or without a compiled program, it writes silence and does not advance the program.
class SXOperationGeneratorDSPKernel : public SXOperationKernel, public SXOutputBuffered {
public:
    void process(uint32_t frameCount, uint32_t bufferOffset) override;

    // Any thread: a trigger of register 0 ... 13; false (nothing done) for any other index.
    bool trigger(int index);

private:
    std::array<std::atomic<int32_t>, kParameterCount> internalTriggers_{};
};
