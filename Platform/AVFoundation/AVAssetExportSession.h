#pragma once

#include "AVFileType.h"
#include "AVURLAsset.h"
#include "CMTimeRange.h"
#include "AVError.h"
#include "NSError.h"
#include "URL.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

inline constexpr const char* AVAssetExportPresetPassthrough = "AVAssetExportPresetPassthrough";
inline constexpr const char* AVAssetExportPresetAppleM4A = "AVAssetExportPresetAppleM4A";

enum class AVAssetExportSessionStatus { unknown = 0, waiting = 1, exporting = 2, completed = 3, failed = 4, cancelled = 5 };

// Exports an asset's audio, or a time range of it, to a new file in the background:
//   Passthrough  linear PCM into WAVE, AIFF, AIFC or CAF with its sample format kept, cut to the frame;
//                compressed audio into an Apple M4A file by copying its packets, cut to the packet
//   AppleM4A     any audio encoded as AAC-LC in an Apple M4A file (at its rate when AAC has it, else the
//                next AAC rate up to 48 kHz; 128000 bits per second, 64000 per channel beyond two)
// The file is written beside the output URL and takes its place only when complete: an existing file
// there is replaced by a successful export and kept by a failed or cancelled one.
class AVAssetExportSession : public std::enable_shared_from_this<AVAssetExportSession> {
public:
    // None for an unknown preset or an asset without audio.
    static std::shared_ptr<AVAssetExportSession> make(std::shared_ptr<AVURLAsset> asset, const std::string& presetName);

    const std::shared_ptr<AVURLAsset>& asset() const { return asset_; }
    const std::string& presetName() const { return preset_; }
    std::optional<URL> outputURL() const;
    void setOutputURL(std::optional<URL> url);
    AVFileType outputFileType() const;
    void setOutputFileType(AVFileType type);
    CMTimeRange timeRange() const;
    void setTimeRange(CMTimeRange range);  // invalid (the default): the whole asset

    // Starts the export on a background thread; the handler runs there once it has ended.
    void exportAsynchronously(std::function<void()> completionHandler);
    void cancelExport();
    AVAssetExportSessionStatus status() const;
    std::optional<NSError> error() const;

private:
    AVAssetExportSession(std::shared_ptr<AVURLAsset> asset, std::string preset)
        : asset_(std::move(asset)), preset_(std::move(preset)) {}
    void run();
    void exportPCM(const std::filesystem::path& to, AudioFileType type, double start, double end);
    void exportAAC(const std::filesystem::path& to, double start, double end);

    std::shared_ptr<AVURLAsset> asset_;
    std::string preset_;
    mutable std::mutex mutex_;
    std::optional<URL> outputURL_;
    AVFileType fileType_;
    CMTimeRange timeRange_ = kCMTimeRangeInvalid;
    AVAssetExportSessionStatus status_ = AVAssetExportSessionStatus::unknown;
    std::optional<NSError> error_;
    std::atomic<bool> cancelled_{false};
};
