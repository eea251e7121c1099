#pragma once

#include "AVAssetWriterInput.h"
#include "AVFileType.h"
#include "AudioFileSink.h"
#include "AudioFileWriteFormat.h"
#include "CMTime.h"
#include "AVError.h"
#include "NSError.h"
#include "SampleRateConverter.h"
#include "URL.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

enum class AVAssetWriterStatus { unknown = 0, writing = 1, completed = 2, failed = 3, cancelled = 4 };

// Writes one audio track into a new file of a file type (WAVE, AIFF, AIFC, CAF as linear PCM; Apple M4A as
// AAC), in the format its input's output settings give. The file must not exist yet; cancelling or a
// failure removes what was written.
class AVAssetWriter : public std::enable_shared_from_this<AVAssetWriter> {
public:
    // Throws NSError (AVFoundationErrorDomain) for a file type not written here.
    static std::shared_ptr<AVAssetWriter> make(const URL& outputURL, const AVFileType& fileType);
    ~AVAssetWriter();

    const URL& outputURL() const { return url_; }
    const AVFileType& outputFileType() const { return fileType_; }
    // Before writing: an audio input whose settings this file type can hold, and only one.
    bool canAddInput(const std::shared_ptr<AVAssetWriterInput>& input) const;
    void addInput(const std::shared_ptr<AVAssetWriterInput>& input);

    // Creates the file; false, with status failed and the error, when that cannot be done.
    bool startWriting();
    void startSession(CMTime sourceTime);
    // Completes the file (the inputs' last frames, an encoder's index), then calls the handler.
    void finishWriting(const std::function<void()>& completionHandler);
    void cancelWriting();
    AVAssetWriterStatus status() const;
    std::optional<NSError> error() const;

private:
    friend class AVAssetWriterInput;
    AVAssetWriter(URL url, AVFileType type, AudioFileType container)
        : url_(std::move(url)), fileType_(std::move(type)), container_(container) {}
    std::optional<AudioFileWriteFormat> formatFor(const nlohmann::json& settings, std::string* problem = nullptr) const;
    bool append(const CMSampleBuffer& buffer);
    void failLocked(const NSError& error);
    void removeOutputLocked();

    URL url_;
    AVFileType fileType_;
    AudioFileType container_;
    std::shared_ptr<AVAssetWriterInput> input_;
    mutable std::mutex mutex_;
    AVAssetWriterStatus status_ = AVAssetWriterStatus::unknown;
    std::optional<NSError> error_;
    std::optional<AudioFileWriteFormat> format_;
    std::unique_ptr<AudioFileSink> sink_;
    std::unique_ptr<SampleRateConverter> resampler_;
    double inputRate_ = 0;
    std::vector<double> mapped_, converted_;
};
