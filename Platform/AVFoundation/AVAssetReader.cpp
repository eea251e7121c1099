/*
 * Hands out an asset's audio as a series of timed sample buffers. A reader is made, given one
 * output and started; the output's copyNextSampleBuffer() then calls back into next(), which reads
 * the following frames from source_. status_ steers it all: setup needs unknown, next() delivers
 * only while reading, and the end, an error or a cancel stops it for good. mutex_ guards this
 * state, so pulling and cancelling can come from different threads.
 */
#include "AVAssetReader.h"

#include "AVError.h"
#include "AudioFileSource.h"

#include <algorithm>
#include <cmath>

namespace {

// The most frames one sample buffer carries.
constexpr int64_t kBufferFrames = 4096;

}  // namespace

std::shared_ptr<AVAssetReader> AVAssetReader::make(std::shared_ptr<AVURLAsset> asset) {
    if (!asset) throw makeAVError(AVErrorUnknown, "An asset reader needs an asset");
    if (asset->tracks().empty()) {
        // The load error says why there are no tracks, so it goes before the general message.
        if (auto error = asset->loadError()) throw *error;
        throw makeAVError(AVErrorFileFormatNotRecognized, "The asset holds no audio");
    }
    return std::shared_ptr<AVAssetReader>(new AVAssetReader(std::move(asset)));
}

bool AVAssetReader::canAddOutput(const std::shared_ptr<AVAssetReaderTrackOutput>& output) const {
    std::lock_guard lock(mutex_);
    if (!output || output_ || status_ != AVAssetReaderStatus::unknown || output->outputSettings()) return false;
    const auto tracks = asset_->tracks();
    return std::find(tracks.begin(), tracks.end(), output->track()) != tracks.end();
}

void AVAssetReader::addOutput(const std::shared_ptr<AVAssetReaderTrackOutput>& output) {
    // canAddOutput() locks mutex_ itself and std::mutex is not recursive, so calling it with the
    // lock held would deadlock.
    if (!canAddOutput(output)) throw makeAVError(AVErrorOperationNotAllowed, "This output cannot be added to the reader");
    std::lock_guard lock(mutex_);
    output_ = output;
    // A weak reference, because the reader already owns the output and a shared one would form a
    // cycle that is never freed.
    output->reader_ = weak_from_this();
}

bool AVAssetReader::startReading() {
    std::lock_guard lock(mutex_);
    // A reader starts once; one that has ended, failed or been cancelled cannot be restarted.
    if (status_ != AVAssetReaderStatus::unknown) return false;
    try {
        source_ = AudioFileSource::open(asset_->url().fileSystemPath());
        const double rate = source_->dataFormat().mSampleRate;
        int64_t start = 0, end = source_->length();
        if (timeRange_.isValid()) {
            start = std::clamp<int64_t>(int64_t(std::llround(CMTimeGetSeconds(timeRange_.start) * rate)), 0, end);
            // The end is rounded from its absolute time, not from a rounded duration, so ranges
            // that meet in time also meet at the same frame. At 44100 Hz, 0.5 seconds plus 0.25
            // gives frames 22050 to 33075.
            const double stop = CMTimeGetSeconds(timeRange_.start) + CMTimeGetSeconds(timeRange_.duration);
            end = std::clamp<int64_t>(int64_t(std::llround(stop * rate)), start, end);
        }
        source_->seek(start);
        position_ = start;
        end_ = end;
        // Set only after opening and seeking have succeeded, since next() uses source_ whenever
        // the status is reading.
        status_ = AVAssetReaderStatus::reading;
        return true;
    } catch (const NSError& error) {
        error_ = error;
        status_ = AVAssetReaderStatus::failed;
        return false;
    }
}

void AVAssetReader::cancelReading() {
    std::lock_guard lock(mutex_);
    // A reader that has completed or failed keeps that status. Cancelling before the start also
    // makes startReading() return false.
    if (status_ == AVAssetReaderStatus::reading || status_ == AVAssetReaderStatus::unknown) {
        status_ = AVAssetReaderStatus::cancelled;
        source_.reset();
    }
}

AVAssetReaderStatus AVAssetReader::status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

std::optional<NSError> AVAssetReader::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

std::shared_ptr<CMSampleBuffer> AVAssetReader::next() {
    // Held during the file read as well, so cancelReading() waits for a buffer in progress and
    // cannot free source_ under it.
    std::lock_guard lock(mutex_);
    if (status_ != AVAssetReaderStatus::reading) return nullptr;
    const auto& format = source_->dataFormat();
    const std::size_t channels = format.mChannelsPerFrame;
    // A range of 10000 frames gives buffers of 4096, 4096 and 1808; the next call finds nothing
    // left and completes. An empty range completes on the first call.
    const int64_t frames = std::min(kBufferFrames, end_ - position_);
    if (frames <= 0) {
        status_ = AVAssetReaderStatus::completed;
        source_.reset();
        return nullptr;
    }
    try {
        std::vector<double> samples(std::size_t(frames) * channels);
        const auto got = source_->read(samples.data(), AVAudioFrameCount(frames));
        // The file gave out before its stated length, which counts as a normal end.
        if (got == 0) {
            status_ = AVAssetReaderStatus::completed;
            source_.reset();
            return nullptr;
        }
        samples.resize(std::size_t(got) * channels);
        // Taken before position_ advances, so it marks the buffer's first frame. The timescale is
        // the sample rate and the value counts from the start of the file, not of the time range:
        // at 44100 Hz the second buffer of a whole file is at 4096/44100 seconds.
        const CMTime time = CMTimeMake(position_, int32_t(format.mSampleRate));
        position_ += got;
        return std::make_shared<CMSampleBuffer>(format.mSampleRate, channels, std::move(samples), time);
    } catch (const NSError& error) {
        error_ = error;
        status_ = AVAssetReaderStatus::failed;
        source_.reset();
        return nullptr;
    }
}

std::shared_ptr<CMSampleBuffer> AVAssetReaderTrackOutput::copyNextSampleBuffer() {
    // The locked pointer keeps the reader alive during the call; once the reader is gone, the
    // output returns null.
    auto reader = reader_.lock();
    return reader ? reader->next() : nullptr;
}
