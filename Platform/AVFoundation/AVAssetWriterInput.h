#pragma once

#include "CMSampleBuffer.h"
#include "DispatchQueue.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

class AVAssetWriter;

// One track's way into an asset writer: sample buffers appended to it are converted to its output
// settings (channels as AudioChannelMapping maps them, rate through SampleRateConverter) and written.
class AVAssetWriterInput : public std::enable_shared_from_this<AVAssetWriterInput> {
public:
    static std::shared_ptr<AVAssetWriterInput> make(const std::string& mediaType, nlohmann::json outputSettings) {
        return std::shared_ptr<AVAssetWriterInput>(new AVAssetWriterInput(mediaType, std::move(outputSettings)));
    }

    const std::string& mediaType() const { return mediaType_; }
    const nlohmann::json& outputSettings() const { return settings_; }

    // Runs the block on the queue, again and again while the input wants data, until the input is marked
    // finished or its writer stops writing; the block appends what it has while the input is ready.
    void requestMediaDataWhenReady(std::shared_ptr<DispatchQueue> queue, std::function<void()> block);
    bool isReadyForMoreMediaData() const;
    // False when the writer is not writing or the buffer cannot be written (the writer then failed).
    bool append(const std::shared_ptr<CMSampleBuffer>& buffer);
    void markAsFinished();
    bool isFinished() const;

private:
    friend class AVAssetWriter;
    AVAssetWriterInput(std::string mediaType, nlohmann::json settings)
        : mediaType_(std::move(mediaType)), settings_(std::move(settings)) {}
    void scheduleRequest();

    std::string mediaType_;
    nlohmann::json settings_;
    std::weak_ptr<AVAssetWriter> writer_;
    mutable std::mutex mutex_;
    bool finished_ = false;
    std::shared_ptr<DispatchQueue> queue_;
    std::function<void()> request_;
};
