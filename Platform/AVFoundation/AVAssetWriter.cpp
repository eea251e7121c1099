/*
 * Takes sample buffers of one audio input and writes them to a new file. A buffer's samples are
 * mapped to the file's channel count, resampled to the file's rate and handed to the sink;
 * finishing flushes what the resampler still holds before the sink is completed. The status moves
 * from unknown to writing and then to one end state, and it decides what a call may do. One mutex
 * guards this state, and the methods ending in Locked expect the caller to hold it.
 */
#include "AVAssetWriter.h"

#include "AVAssetTrack.h"
#include "AVError.h"
#include "AVAudioFileError.h"
#include "AudioChannelMapping.h"
#include "AudioFileSink.h"
#include "SampleRateConverter.h"

std::shared_ptr<AVAssetWriter> AVAssetWriter::make(const URL& outputURL, const AVFileType& fileType) {
    const auto container = audioFileTypeFor(fileType);
    if (!container) throw makeAVError(AVErrorFileFormatNotRecognized, "The file type \"" + fileType + "\" cannot be written");
    return std::shared_ptr<AVAssetWriter>(new AVAssetWriter(outputURL, fileType, *container));
}

AVAssetWriter::~AVAssetWriter() = default;

// Turns the exception for unusable settings into an empty result, so canAddInput can use it as a
// plain test while startWriting asks for the text as well. It takes no lock, because both call it
// with the mutex held.
std::optional<AudioFileWriteFormat> AVAssetWriter::formatFor(const nlohmann::json& settings, std::string* problem) const {
    try {
        return AudioFileWriteFormat::fromSettings(url_.fileSystemPath(), settings, container_);
    } catch (const AVAudioFileError& error) {
        if (problem) *problem = error.localizedDescription();
        return std::nullopt;
    }
}

bool AVAssetWriter::canAddInput(const std::shared_ptr<AVAssetWriterInput>& input) const {
    std::lock_guard lock(mutex_);
    return input && !input_ && status_ == AVAssetWriterStatus::unknown && input->mediaType() == AVMediaTypeAudio &&
           formatFor(input->outputSettings());
}

void AVAssetWriter::addInput(const std::shared_ptr<AVAssetWriterInput>& input) {
    if (!canAddInput(input)) throw makeAVError(AVErrorOperationNotAllowed, "This input cannot be added to the writer");
    std::lock_guard lock(mutex_);
    input_ = input;
    input->writer_ = weak_from_this();
}

void AVAssetWriter::removeOutputLocked() {
    // The sink goes first, so that this writer no longer uses the file when it is deleted. A
    // failed deletion is ignored.
    sink_.reset();
    std::error_code ignored;
    std::filesystem::remove(url_.fileSystemPath(), ignored);
}

void AVAssetWriter::failLocked(const NSError& error) {
    // Must be tested before the status changes. Failures in startWriting arrive here with the
    // status still unknown, so a file that was there beforehand is not deleted.
    if (status_ == AVAssetWriterStatus::writing) removeOutputLocked();
    status_ = AVAssetWriterStatus::failed;
    error_ = error;
}

bool AVAssetWriter::startWriting() {
    std::lock_guard lock(mutex_);
    if (status_ != AVAssetWriterStatus::unknown) return false;
    if (!input_) {
        failLocked(makeAVError(AVErrorOperationNotAllowed, "The writer has no input"));
        return false;
    }
    std::string problem;
    format_ = formatFor(input_->outputSettings(), &problem);
    if (!format_) {
        failLocked(makeAVError(AVErrorUnknown, problem));
        return false;
    }
    std::error_code exists;
    if (std::filesystem::exists(url_.fileSystemPath(), exists)) {
        failLocked(makeAVError(AVErrorFileAlreadyExists, "A file is at " + url_.path() + " already"));
        return false;
    }
    try {
        sink_ = AudioFileSink::create(url_.fileSystemPath(), *format_);
    } catch (const NSError& error) {
        failLocked(error);
        return false;
    }
    status_ = AVAssetWriterStatus::writing;
    return true;
}

void AVAssetWriter::startSession(CMTime) {}

bool AVAssetWriter::append(const CMSampleBuffer& buffer) {
    std::lock_guard lock(mutex_);
    if (status_ != AVAssetWriterStatus::writing) return false;
    const std::size_t fileChannels = format_->description.mChannelsPerFrame;
    try {
        // The source rate is known only from the first buffer, so the converter is made here.
        // Later buffers must keep that rate; a change fails the writer and removes the file.
        if (!resampler_) {
            resampler_ = std::make_unique<SampleRateConverter>(buffer.sampleRate(), format_->description.mSampleRate, fileChannels);
            inputRate_ = buffer.sampleRate();
        } else if (buffer.sampleRate() != inputRate_) {
            throw makeAVError(AVErrorUnknown, "The appended buffers change their sample rate");
        }
        const std::size_t frames = buffer.numSamples();
        mapped_.resize(frames * fileChannels);
        AudioChannelMapping::map(buffer.samples().data(), buffer.channelCount(), mapped_.data(), fileChannels, frames);
        converted_.clear();
        resampler_->process(mapped_.data(), frames, converted_);
        // The converted samples are interleaved, so 2048 values in two channels are 1024 frames.
        sink_->write(converted_.data(), AVAudioFrameCount(converted_.size() / fileChannels));
        return true;
    } catch (const NSError& error) {
        failLocked(error);
        return false;
    }
}

void AVAssetWriter::finishWriting(const std::function<void()>& completionHandler) {
    std::shared_ptr<AVAssetWriterInput> input;
    {
        std::lock_guard lock(mutex_);
        input = input_;
        if (status_ == AVAssetWriterStatus::writing) {
            try {
                if (resampler_) {
                    converted_.clear();
                    resampler_->flush(converted_);
                    sink_->write(converted_.data(), AVAudioFrameCount(converted_.size() / format_->description.mChannelsPerFrame));
                }
                sink_->finish();
                sink_.reset();
                status_ = AVAssetWriterStatus::completed;
            } catch (const NSError& error) {
                failLocked(error);
            }
        }
    }
    // Done after the lock is released, as is the handler, which may therefore call status() or
    // error(). The handler also runs after a failure or when nothing was started, so it has to
    // look at the status.
    if (input) input->markAsFinished();
    if (completionHandler) completionHandler();
}

void AVAssetWriter::cancelWriting() {
    std::shared_ptr<AVAssetWriterInput> input;
    {
        std::lock_guard lock(mutex_);
        input = input_;
        // Removal depends on the status still being writing, so it precedes the change. A
        // completed or failed writer keeps its status, and a completed file stays.
        if (status_ == AVAssetWriterStatus::writing) removeOutputLocked();
        if (status_ == AVAssetWriterStatus::writing || status_ == AVAssetWriterStatus::unknown)
            status_ = AVAssetWriterStatus::cancelled;
    }
    if (input) input->markAsFinished();
}

AVAssetWriterStatus AVAssetWriter::status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

std::optional<NSError> AVAssetWriter::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}
