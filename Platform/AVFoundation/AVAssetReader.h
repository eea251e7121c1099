#pragma once

#include "AVAssetReaderTrackOutput.h"
#include "AVURLAsset.h"
#include "AudioFileSource.h"
#include "CMTimeRange.h"
#include "AVError.h"
#include "NSError.h"

#include <memory>
#include <mutex>
#include <optional>

enum class AVAssetReaderStatus { unknown = 0, reading = 1, completed = 2, failed = 3, cancelled = 4 };

// Reads an asset's track from start to end (or over its time range) through the outputs added to it.
// Its outputs may be pulled from another thread than the one that started it; cancelling is safe from any.
class AVAssetReader : public std::enable_shared_from_this<AVAssetReader> {
public:
    // Throws the asset's load error (an AVAudioFileError) when it has no audio to read.
    static std::shared_ptr<AVAssetReader> make(std::shared_ptr<AVURLAsset> asset);

    const std::shared_ptr<AVURLAsset>& asset() const { return asset_; }
    // Before reading starts: a track output of this asset's audio, without output settings, and only one.
    bool canAddOutput(const std::shared_ptr<AVAssetReaderTrackOutput>& output) const;
    void addOutput(const std::shared_ptr<AVAssetReaderTrackOutput>& output);
    void setTimeRange(CMTimeRange range) { timeRange_ = range; }

    // False, with status failed and the error, when the file cannot be opened.
    bool startReading();
    void cancelReading();
    AVAssetReaderStatus status() const;
    std::optional<NSError> error() const;

private:
    friend class AVAssetReaderTrackOutput;
    explicit AVAssetReader(std::shared_ptr<AVURLAsset> asset) : asset_(std::move(asset)) {}
    std::shared_ptr<CMSampleBuffer> next();

    std::shared_ptr<AVURLAsset> asset_;
    std::shared_ptr<AVAssetReaderTrackOutput> output_;
    CMTimeRange timeRange_ = kCMTimeRangeInvalid;
    mutable std::mutex mutex_;
    AVAssetReaderStatus status_ = AVAssetReaderStatus::unknown;
    std::optional<NSError> error_;
    std::unique_ptr<AudioFileSource> source_;
    int64_t position_ = 0, end_ = 0;
};
