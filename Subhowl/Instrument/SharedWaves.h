#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// The tuned waves, read once per process: every instrument in the process (the plug-in on many tracks) plays
// the same read-only samples rather than a copy of its own. A wave is read again only once no sampler holds
// it any more, or when its file has changed. Loading threads only, never the render thread.
class SharedWaves {
public:
    SharedWaves() = delete;

    struct Wave {
        std::shared_ptr<float[]> samples;  // channel after channel
        double sampleRate = 0;
        int32_t channelCount = 0;
        int32_t frameCount = 0;
    };

    // The wave in the file at `path`, shared with whoever holds it already. None when the file cannot be read,
    // gives counts that do not fit, or holds a sample that is not a finite number or lies far beyond full scale
    // (logged, naming the file and the sample).
    static std::optional<Wave> wave(const std::string& path);
};
