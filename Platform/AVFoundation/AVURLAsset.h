#pragma once

#include "AVAssetTrack.h"
#include "NSError.h"
#include "URL.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The media at a file URL. Its tracks are found on first asking, by opening the file as an audio file:
// one audio track for every file AVAudioFile reads, none for anything else (the reason kept in loadError).
class AVURLAsset {
public:
    static std::shared_ptr<AVURLAsset> make(const URL& url) { return std::shared_ptr<AVURLAsset>(new AVURLAsset(url)); }

    const URL& url() const { return url_; }
    std::vector<std::shared_ptr<AVAssetTrack>> tracks(const std::string& mediaType) const;
    std::vector<std::shared_ptr<AVAssetTrack>> tracks() const { return tracks(AVMediaTypeAudio); }
    // Why the asset has no track; none when it has one (or was not looked at yet).
    std::optional<NSError> loadError() const;

private:
    explicit AVURLAsset(URL url) : url_(std::move(url)) {}
    void load() const;

    URL url_;
    mutable std::mutex mutex_;
    mutable bool loaded_ = false;
    mutable std::shared_ptr<AVAssetTrack> audio_;
    mutable std::optional<NSError> error_;
};
