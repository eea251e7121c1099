#pragma once

#include <vector>

namespace SonorixCore {

// Decodes a WavPack file (at most two channels) into interleaved floats in -1…1. Every count of the file's
// header is checked before anything is allocated; a file that cannot be used prints
// "Wavpack error loading <path>: <reason>" and yields nothing.
class WavPackSampleDecoder {
public:
    struct Decoded {
        float sampleRate = 0.0f;
        int channelCount = 0;
        int sampleCount = 0;          // frames per channel
        std::vector<float> values;    // interleaved, channelCount × sampleCount
    };

    static bool decode(const char* path, Decoded& decoded);
};

} // namespace SonorixCore
