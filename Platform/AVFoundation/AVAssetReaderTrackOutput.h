#pragma once

#include "AVAssetTrack.h"
#include "CMSampleBuffer.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

class AVAssetReader;

// The frames of one track, in sample buffers, while its reader reads. Without output settings the
// samples come as the file holds them: linear PCM as stored, compressed audio decoded (both at the
// track's own rate and channel count); this reader takes no output settings.
class AVAssetReaderTrackOutput {
public:
    static std::shared_ptr<AVAssetReaderTrackOutput> make(std::shared_ptr<AVAssetTrack> track,
                                                          std::optional<nlohmann::json> outputSettings = std::nullopt) {
        return std::shared_ptr<AVAssetReaderTrackOutput>(new AVAssetReaderTrackOutput(std::move(track), std::move(outputSettings)));
    }

    const std::shared_ptr<AVAssetTrack>& track() const { return track_; }
    const std::optional<nlohmann::json>& outputSettings() const { return settings_; }
    // The next buffer of frames; none at the end, after a failure, or when the reader is not reading
    // (its status says which).
    std::shared_ptr<CMSampleBuffer> copyNextSampleBuffer();

private:
    friend class AVAssetReader;
    AVAssetReaderTrackOutput(std::shared_ptr<AVAssetTrack> track, std::optional<nlohmann::json> settings)
        : track_(std::move(track)), settings_(std::move(settings)) {}

    std::shared_ptr<AVAssetTrack> track_;
    std::optional<nlohmann::json> settings_;
    std::weak_ptr<AVAssetReader> reader_;
};
