/*
 * Helpers that send whole signals through an effect and collect what comes out, one vector per
 * channel. `renderThrough` neither prepares nor resets the effect, so the caller does that and
 * sets parameters beforehand, and successive calls carry on with the same effect.
 */
#pragma once

#include "BuiltInEffect.h"

#include "SignalAnalysis.h"

#include <algorithm>
#include <cstdint>
#include <vector>

using Channels = std::vector<std::vector<float>>;

// Runs whole signals through an effect in blocks, as a host would: non-interleaved buffers, `blockSize` frames
// at a time (the last block shorter).
inline Channels renderThrough(BuiltInEffect& effect, const Channels& input, uint32_t blockSize = 512) {
    Channels output(input.size(), std::vector<float>(input.empty() ? 0 : input.front().size()));
    const std::size_t frames = input.empty() ? 0 : input.front().size();
    std::vector<const float*> in(input.size());
    std::vector<float*> out(input.size());
    for (std::size_t start = 0; start < frames; start += blockSize) {
        // With 1000 frames and blocks of 512, the counts are 512 and 488. The length comes from
        // the first channel, so the others must be at least as long.
        const auto count = static_cast<uint32_t>(std::min<std::size_t>(blockSize, frames - start));
        for (std::size_t c = 0; c < input.size(); ++c) {
            in[c] = input[c].data() + start;
            out[c] = output[c].data() + start;
        }
        effect.process(in.data(), out.data(), count);
    }
    return output;
}

inline std::vector<float> renderMono(BuiltInEffect& effect, const std::vector<float>& input, uint32_t blockSize = 512) {
    return renderThrough(effect, Channels{input}, blockSize).front();
}

inline std::vector<float> impulse(std::size_t frames, float height = 1.0f) {
    std::vector<float> v(frames, 0.0f);
    if (frames > 0) v[0] = height;
    return v;
}
