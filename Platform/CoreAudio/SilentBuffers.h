#pragma once

#include "CoreAudioTypes.h"

#include <cstdint>

// Whether the first `frames` frames of every buffer of a list are zero (either sign). A list with no memory
// in a buffer counts as not silent: nothing can be said of it.
inline bool buffersAreSilent(const AudioBufferList* list, uint32_t frames) {
    if (!list) return false;
    for (UInt32 c = 0; c < list->mNumberBuffers; ++c) {
        const auto* samples = static_cast<const float*>(list->mBuffers[c].mData);
        if (!samples) return false;
        for (uint32_t f = 0; f < frames; ++f)
            if (samples[f] != 0.0f) return false;
    }
    return true;
}
