#pragma once

#include "URL.h"

#include <string>
#include <vector>

// The tuned bass waveforms the instrument is made of: the WAV files in the assets bundle's "Sounds/tuned
// waves" folder. Their order fixes the order of the bank's samplers and what a waveform index means.
class AudioConstants {
public:
    AudioConstants() = delete;

    // The files' paths in code-point order; none without the assets bundle. Looked up anew on every call.
    static std::vector<std::string> soundPaths();
    // A file URL for each of soundPaths(), in the same order.
    static std::vector<URL> soundURLs();
};
