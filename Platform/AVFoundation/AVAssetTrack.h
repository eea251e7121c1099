#pragma once

#include "CoreAudioTypes.h"

#include <cstdint>
#include <filesystem>
#include <string>

inline constexpr const char* AVMediaTypeAudio = "soun";

// One track of an asset: the audio of a file, with its data format as stored and its length.
class AVAssetTrack {
public:
    AVAssetTrack(std::filesystem::path url, const AudioStreamBasicDescription& format, int64_t frames)
        : url_(std::move(url)), format_(format), frames_(frames) {}

    std::string mediaType() const { return AVMediaTypeAudio; }
    const std::filesystem::path& url() const { return url_; }
    // Frames per second of the track's time values.
    int32_t naturalTimeScale() const { return int32_t(format_.mSampleRate); }
    const AudioStreamBasicDescription& formatDescription() const { return format_; }
    int64_t totalFrames() const { return frames_; }

private:
    std::filesystem::path url_;
    AudioStreamBasicDescription format_;
    int64_t frames_;
};
