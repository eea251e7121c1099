/*
 * Converts interleaved audio frame by frame, choosing the rule from the two channel counts.
 */
#include "AudioChannelMapping.h"

void AudioChannelMapping::map(const double* in, std::size_t inChannels, double* out, std::size_t outChannels,
                              std::size_t frames) {
    for (std::size_t f = 0; f < frames; ++f) {
        const double* from = in + f * inChannels;
        double* to = out + f * outChannels;
        // Tested first, so mono to mono is a plain copy.
        if (inChannels == 1) {
            for (std::size_t c = 0; c < outChannels; ++c) to[c] = from[0];
        } else if (outChannels == 1) {
            double sum = 0;
            for (std::size_t c = 0; c < inChannels; ++c) sum += from[c];
            // Dividing by the count keeps the mean within the inputs' range: 0.9 and 0.5 give 0.7.
            to[0] = sum / double(inChannels);
        } else {
            // Six channels to two keeps the first two; two to four leaves the last two silent.
            for (std::size_t c = 0; c < outChannels; ++c) to[c] = c < inChannels ? from[c] : 0.0;
        }
    }
}
