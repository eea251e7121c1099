/*
 * Opens the file once, on the first question about tracks or errors, and answers later ones from
 * the stored result.
 */
#include "AVURLAsset.h"

#include "AudioFileSource.h"

// Takes no lock itself: callers must already hold mutex_, which is not recursive.
void AVURLAsset::load() const {
    if (loaded_) return;
    // Set before opening, so a failed open is remembered and not retried.
    loaded_ = true;
    try {
        auto source = AudioFileSource::open(url_.fileSystemPath());
        audio_ = std::make_shared<AVAssetTrack>(url_.fileSystemPath(), source->dataFormat(), source->length());
    } catch (const NSError& error) {
        error_ = error;
    }
}

std::vector<std::shared_ptr<AVAssetTrack>> AVURLAsset::tracks(const std::string& mediaType) const {
    std::lock_guard lock(mutex_);
    load();
    if (!audio_ || mediaType != AVMediaTypeAudio) return {};
    return {audio_};
}

std::optional<NSError> AVURLAsset::loadError() const {
    std::lock_guard lock(mutex_);
    load();
    return error_;
}
