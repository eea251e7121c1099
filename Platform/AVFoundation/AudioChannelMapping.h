#pragma once

#include <cstddef>

// How audio changes its channel count, the same everywhere a file is converted (the converter,
// extended audio files, asset writing and file processing):
//   the same count      each channel as it is
//   mono to several     the mono channel in every channel
//   several to mono     the mean of all channels
//   otherwise           the first channels in order, silence in channels the input lacks
struct AudioChannelMapping {
    // Interleaved frames from `inChannels` to `outChannels` channels; `in` and `out` must not overlap.
    static void map(const double* in, std::size_t inChannels, double* out, std::size_t outChannels, std::size_t frames);
};
