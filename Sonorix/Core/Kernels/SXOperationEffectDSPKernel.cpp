/*
 * Each frame is a round trip: the shared parameters are loaded into the registers, computeFrame
 * runs the program once, and the registers are stored back. What a program leaves in a parameter
 * register is therefore its starting value on the next frame.
 */
#include "SXOperationEffectDSPKernel.h"

#include <algorithm>
#include <cstring>

namespace {

float* channelData(AudioBufferList* list, int32_t channel, uint32_t offset) {
    if (!list || channel >= int32_t(list->mNumberBuffers) || !list->mBuffers[channel].mData) return nullptr;
    return static_cast<float*>(list->mBuffers[channel].mData) + offset;
}

}  // namespace

void SXOperationEffectDSPKernel::process(uint32_t frameCount, uint32_t bufferOffset) {
    if (!isPlaying() || !hasProgram()) {
        for (int32_t c = 0; c < channels; ++c) {
            const float* in = channelData(inBufferListPtr, c, bufferOffset);
            float* out = channelData(outBufferListPtr, c, bufferOffset);
            // Lists sharing the same memory need no copy, and memmove also copes with buffers that
            // partly overlap.
            if (in && out && in != out) std::memmove(out, in, frameCount * sizeof(float));
        }
        return;
    }
    const int32_t inputRegisters = std::min<int32_t>(channels, 2);
    for (uint32_t i = 0; i < frameCount; ++i) {
        for (int32_t c = 0; c < inputRegisters; ++c) {
            const float* in = channelData(inBufferListPtr, c, bufferOffset);
            // Both inputs are read before computeFrame writes an output, so rendering in place
            // cannot feed a new output back in as input.
            pd_.p[14 + c] = in ? in[i] : 0.0f;
        }
        for (int k = 0; k < kParameterCount; ++k) pd_.p[k] = parameters_[k].load(std::memory_order_relaxed);
        computeFrame(channels, [&](int32_t c, float value) {
            if (float* out = channelData(outBufferListPtr, c, bufferOffset)) out[i] = value;
        });
        for (int k = 0; k < kParameterCount; ++k) parameters_[k].store(pd_.p[k], std::memory_order_relaxed);
    }
}
