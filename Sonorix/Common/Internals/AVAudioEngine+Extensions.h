#pragma once

#include "AVAudioEngine.h"
#include "AVAudioFile.h"

#include <functional>
#include <memory>

// What the framework adds to the platform engine: a connection in the framework's shared format, and
// rendering the whole graph offline, faster than real time, into an audio file.
struct AVAudioEngineExtensions {
    static constexpr const char* ErrorDomain = "AVAudioEngine ext";

    // Source bus 0 to the destination, in SXSettings::audioFormat(), through the platform's plain connect.
    static void connect(AVAudioEngine& engine, const std::shared_ptr<AVAudioNode>& node,
                        const std::shared_ptr<AVAudioNode>& to);

    // Stops the engine, switches it to offline manual rendering in the file's processing format, starts it,
    // calls `prerender`, then renders sample rate × duration frames (truncated) into the file in steps of at
    // most maximumFrameCount, calling `progress` (0 ... 1) after each write. Ends with the engine stopped and
    // back in real-time mode. A duration below 0, not a number or infinite throws before the engine is
    // touched; 0 renders nothing. Every failure throws (NSError); after a failure past the start (a render or
    // a write that fails, or a closure that throws) the engine is stopped and back in real-time mode too, and the
    // file keeps what was written.
    static void renderToFile(AVAudioEngine& engine, AVAudioFile& file, AVAudioFrameCount maximumFrameCount,
                             double duration, const std::function<void()>& prerender = nullptr,
                             const std::function<void(double)>& progress = nullptr);
};
