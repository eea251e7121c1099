/*
 * Renders a program that has no audio input. A trigger only raises a flag, which process turns
 * into a register reloaded with 1 on every frame and a parameter left at 0 afterwards. Other
 * registers are reloaded from their parameters each frame, so a program's own changes to them are
 * published only from the last frame.
 */
#include "SXOperationGeneratorDSPKernel.h"

bool SXOperationGeneratorDSPKernel::trigger(int index) {
    if (index < 0 || index >= kParameterCount) return false;
    internalTriggers_[index].store(1, std::memory_order_relaxed);
    return true;
}

void SXOperationGeneratorDSPKernel::process(uint32_t frameCount, uint32_t bufferOffset) {
    // The triggers seen now are the ones this call plays and clears; one arriving meanwhile waits for the next.
    std::array<bool, kParameterCount> triggered{};
    for (int k = 0; k < kParameterCount; ++k) triggered[k] = internalTriggers_[k].load(std::memory_order_relaxed) == 1;
    const bool running = isPlaying() && hasProgram();
    for (uint32_t i = 0; i < frameCount; ++i) {
        for (int k = 0; k < kParameterCount; ++k)
            pd_.p[k] = triggered[k] ? 1.0f : parameters_[k].load(std::memory_order_relaxed);
        const auto write = [&](int32_t c, float value) {
            if (outBufferListPtr && c < int32_t(outBufferListPtr->mNumberBuffers) && outBufferListPtr->mBuffers[c].mData)
                static_cast<float*>(outBufferListPtr->mBuffers[c].mData)[bufferOffset + i] = value;
        };
        if (running) {
            computeFrame(channels, write);
        } else {
            for (int32_t c = 0; c < channels; ++c) write(c, 0.0f);
        }
    }
    for (int k = 0; k < kParameterCount; ++k) {
        if (triggered[k]) {
            pd_.p[k] = 0.0f;
            // A parameter at 0.5 that is triggered reads 1 throughout this call and ends at 0, not
            // back at 0.5.
            parameters_[k].store(0.0f, std::memory_order_relaxed);
            internalTriggers_[k].store(0, std::memory_order_relaxed);
        } else if (frameCount > 0) {
            // With no frames the registers were not loaded in this call, and storing them would
            // bring back old values.
            parameters_[k].store(pd_.p[k], std::memory_order_relaxed);
        }
    }
}
