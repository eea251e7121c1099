#pragma once

// Input and output buffer lists for driving a kernel directly: `channels` buffers of `frames` samples each,
// the input filled by the caller, the output prefilled with a marker value.

#include "CoreAudioTypes.h"

#include <vector>

struct KernelBuffers {
    KernelBuffers(UInt32 channels, UInt32 frames, float marker = -9.0f)
        : inStorage(channels), outStorage(channels), in(channels, std::vector<float>(frames)),
          out(channels, std::vector<float>(frames, marker)) {
        for (UInt32 c = 0; c < channels; ++c) {
            inStorage.list()->mBuffers[c] = {1, frames * 4, in[c].data()};
            outStorage.list()->mBuffers[c] = {1, frames * 4, out[c].data()};
        }
    }
    void fill(float value) {
        for (auto& channel : in) std::fill(channel.begin(), channel.end(), value);
    }
    AudioBufferList* inList() { return inStorage.list(); }
    AudioBufferList* outList() { return outStorage.list(); }

    AudioBufferListStorage inStorage, outStorage;
    std::vector<std::vector<float>> in, out;
};
