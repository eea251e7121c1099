#pragma once

#include "ClipRecording.h"
#include "LocalizedError.h"

#include <memory>
#include <optional>

// What a clip's completion receives: the clip, or the error that ended it. An error that struck after frames
// were written (the file could not be written on) comes with the clip as far as it was recorded.
class ClipRecordingResult {
public:
    static ClipRecordingResult clip(ClipRecording recording) { return ClipRecordingResult(std::move(recording), nullptr); }
    static ClipRecordingResult error(std::shared_ptr<const LocalizedError> error,
                                     std::optional<ClipRecording> partial = std::nullopt) {
        return ClipRecordingResult(std::move(partial), std::move(error));
    }

    bool isClip() const { return !error_; }
    // The clip: the whole one, or with an error what was recorded before it.
    const std::optional<ClipRecording>& recording() const { return recording_; }
    // The error; null for a clip.
    const std::shared_ptr<const LocalizedError>& error() const { return error_; }

private:
    ClipRecordingResult(std::optional<ClipRecording> recording, std::shared_ptr<const LocalizedError> error)
        : recording_(std::move(recording)), error_(std::move(error)) {}

    std::optional<ClipRecording> recording_;
    std::shared_ptr<const LocalizedError> error_;
};
