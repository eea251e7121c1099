#pragma once

#include "CoreAudioTypes.h"

#include <cstdint>
#include <cstring>

// A kernel's channel buffers for one segment of a render cycle, from the segment's first frame on.
struct SXKernelChannels {
    const AudioBufferList* in;
    AudioBufferList* out;
    uint32_t bufferOffset;

    const float* input(int32_t channel) const {
        return static_cast<const float*>(in->mBuffers[channel].mData) + bufferOffset;
    }
    float* output(int32_t channel) const { return static_cast<float*>(out->mBuffers[channel].mData) + bufferOffset; }
    // Render thread: the input becomes the output on the first `channels` channels (untouched where they share a
    // buffer).
    void passThrough(int32_t channels, uint32_t frameCount) const {
        for (int32_t c = 0; c < channels; ++c)
            if (output(c) != input(c)) std::memmove(output(c), input(c), frameCount * sizeof(float));
    }
};
