#pragma once

#include "CoreAudioTypes.h"

#include <cstdint>
#include <cstring>

// Whether `count` samples have no bit set outside `ignored`. Sixteen at a time without a branch per sample, so
// that the common case, a silent buffer, is read at the speed of memory.
template <uint32_t ignored>
inline bool samplesHaveNoBits(const float* samples, uint32_t count) {
    constexpr uint32_t kBlock = 16;
    constexpr uint32_t kCounted = ~ignored;
    uint32_t at = 0;
    for (; at + kBlock <= count; at += kBlock) {
        uint32_t bits[kBlock];
        std::memcpy(bits, samples + at, sizeof bits);
        uint32_t any = 0;
        for (uint32_t i = 0; i < kBlock; ++i) any |= bits[i] & kCounted;
        if (any != 0) return false;
    }
    for (; at < count; ++at) {
        uint32_t bits;
        std::memcpy(&bits, samples + at, sizeof bits);
        if ((bits & kCounted) != 0) return false;
    }
    return true;
}

// Whether `count` samples are all zero (either sign); NaN and anything else is not zero.
inline bool samplesAreZero(const float* samples, uint32_t count) { return samplesHaveNoBits<0x80000000u>(samples, count); }

// Whether the first `frames` frames of every buffer of a list are zero (either sign). A list with no memory
// in a buffer counts as not silent: nothing can be said of it.
inline bool buffersAreSilent(const AudioBufferList* list, uint32_t frames) {
    if (!list) return false;
    for (UInt32 c = 0; c < list->mNumberBuffers; ++c) {
        const void* samples = list->mBuffers[c].mData;
        if (!samples) return false;
        if (!samplesAreZero(static_cast<const float*>(samples), frames)) return false;
    }
    return true;
}

// Whether the first `frames` frames of every buffer of a list are +0, -0 excluded: what a sum or a stage that
// reads the list as silence would compute from it is then exactly what it computes from cleared memory.
inline bool buffersArePositiveZero(const AudioBufferList* list, uint32_t frames) {
    if (!list) return false;
    for (UInt32 c = 0; c < list->mNumberBuffers; ++c) {
        const void* samples = list->mBuffers[c].mData;
        if (!samples || !samplesHaveNoBits<0u>(static_cast<const float*>(samples), frames)) return false;
    }
    return true;
}
