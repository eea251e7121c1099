/*
 * Runs one audio export on a background queue. exportAsynchronously() queues run(), which copies
 * the settings, picks PCM copying, AAC encoding or packet remuxing from the preset and the source
 * format, and has the result written to a temporary path that is committed only at the end. mutex_
 * guards the settings, status and error shared with callers, while cancelled_ is an atomic flag
 * that the copy loops poll. Failures inside run() travel as NSError exceptions and end up in
 * status_ and error_.
 */
#include "AVAssetExportSession.h"

#include "AVError.h"
#include "AudioFileSink.h"
#include "AudioFileSource.h"
#include "DispatchQueue.h"
#include "FFmpegRemuxer.h"
#include "FileReplacement.h"
#include "SampleRateConverter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// Frames read and written per pass, and so also how often a cancel is noticed.
constexpr AVAudioFrameCount kExportChunkFrames = 4096;

// The AAC rate a file of this rate is encoded at: its own when AAC has it, else the next one up, at most 48 kHz.
double aacRateFor(double rate) {
    // Must stay in ascending order, because the first rate not below the source's is taken: 44100
    // stays 44100, 22051 becomes 24000 and 6000 becomes 7350.
    static constexpr double rates[] = {7350, 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
    for (double r : rates)
        if (r >= rate) return r;
    // Reached only by rates above 48000, such as 96000, which are then sampled down.
    return 48000;
}

// The frames of [start, end) seconds within a file of `length` frames.
std::pair<int64_t, int64_t> framesOf(double start, double end, double rate, int64_t length) {
    // Both ends are rounded to the nearest frame. At 44100 Hz, 0.5 to 1.25 seconds gives frames
    // 22050 to 55125, or 22050 to 50000 if the file has just 50000.
    const auto first = std::clamp<int64_t>(int64_t(std::llround(start * rate)), 0, length);
    // An infinite end means the end of the file and cannot go through llround(). Clamping to first
    // keeps the range from being negative, so a start past the end gives an empty range.
    const auto last = std::isfinite(end) ? std::clamp<int64_t>(int64_t(std::llround(end * rate)), first, length) : length;
    return {first, last};
}

}  // namespace

std::shared_ptr<AVAssetExportSession> AVAssetExportSession::make(std::shared_ptr<AVURLAsset> asset,
                                                                 const std::string& presetName) {
    // run() relies on this check when it takes the front track without testing for one.
    if (!asset || asset->tracks().empty()) return nullptr;
    if (presetName != AVAssetExportPresetPassthrough && presetName != AVAssetExportPresetAppleM4A) return nullptr;
    // The constructor is private, which rules out make_shared; the shared_ptr is what lets
    // shared_from_this() work later.
    return std::shared_ptr<AVAssetExportSession>(new AVAssetExportSession(std::move(asset), presetName));
}

std::optional<URL> AVAssetExportSession::outputURL() const {
    std::lock_guard lock(mutex_);
    return outputURL_;
}
void AVAssetExportSession::setOutputURL(std::optional<URL> url) {
    std::lock_guard lock(mutex_);
    outputURL_ = std::move(url);
}
AVFileType AVAssetExportSession::outputFileType() const {
    std::lock_guard lock(mutex_);
    return fileType_;
}
void AVAssetExportSession::setOutputFileType(AVFileType type) {
    std::lock_guard lock(mutex_);
    fileType_ = std::move(type);
}
CMTimeRange AVAssetExportSession::timeRange() const {
    std::lock_guard lock(mutex_);
    return timeRange_;
}
void AVAssetExportSession::setTimeRange(CMTimeRange range) {
    std::lock_guard lock(mutex_);
    timeRange_ = range;
}
AVAssetExportSessionStatus AVAssetExportSession::status() const {
    std::lock_guard lock(mutex_);
    return status_;
}
std::optional<NSError> AVAssetExportSession::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

// Only raises the flag. status_ becomes cancelled when run() next looks at it, so a caller may
// still see exporting for a while.
void AVAssetExportSession::cancelExport() { cancelled_ = true; }

void AVAssetExportSession::exportAsynchronously(std::function<void()> completionHandler) {
    {
        std::lock_guard lock(mutex_);
        // A session exports once: a further call returns without running its handler.
        if (status_ != AVAssetExportSessionStatus::unknown) return;
        status_ = AVAssetExportSessionStatus::waiting;
    }
    // The captured self keeps the session alive until the handler returns. The handler runs after
    // run() and outside the lock, so it can read the final status and error.
    DispatchQueue::global().async([self = shared_from_this(), completionHandler = std::move(completionHandler)] {
        self->run();
        if (completionHandler) completionHandler();
    });
}

void AVAssetExportSession::run() {
    std::optional<URL> output;
    AVFileType fileType;
    CMTimeRange range;
    {
        // The settings are copied under the lock, so setters called during the export do not
        // affect it.
        std::lock_guard lock(mutex_);
        status_ = AVAssetExportSessionStatus::exporting;
        output = outputURL_;
        fileType = fileType_;
        range = timeRange_;
    }
    // Sets status and error under one lock, so that no thread sees the new status while the error
    // is still being set.
    auto finish = [&](AVAssetExportSessionStatus status, std::optional<NSError> error) {
        std::lock_guard lock(mutex_);
        status_ = status;
        error_ = std::move(error);
    };
    try {
        if (!output) throw makeAVError(AVErrorExportFailed, "The export has no output URL");
        const auto container = audioFileTypeFor(fileType);
        if (!container) throw makeAVError(AVErrorFileFormatNotRecognized, "The export cannot write the file type \"" + fileType + "\"");
        // Without a valid time range these defaults select the whole file.
        double start = 0, end = std::numeric_limits<double>::infinity();
        if (range.isValid()) {
            start = CMTimeGetSeconds(range.start);
            end = start + CMTimeGetSeconds(range.duration);
        }
        // Decides what passthrough means: PCM is rewritten sample by sample, anything else has its
        // packets copied.
        const bool compressed = asset_->tracks().front()->formatDescription().mFormatID != kAudioFormatLinearPCM;
        FileReplacement replacement(output->fileSystemPath());
        if (preset_ == AVAssetExportPresetAppleM4A) {
            if (*container != AudioFileType::m4a) throw makeAVError(AVErrorExportFailed, "The AppleM4A preset writes Apple M4A files only");
            exportAAC(replacement.temporaryPath(), start, end);
        } else if (!compressed) {
            if (*container == AudioFileType::m4a)
                throw makeAVError(AVErrorExportFailed, "Passthrough keeps linear PCM, which an Apple M4A file cannot hold");
            exportPCM(replacement.temporaryPath(), *container, start, end);
        } else {
            if (*container != AudioFileType::m4a)
                throw makeAVError(AVErrorExportFailed, "Passthrough keeps compressed audio, which only an Apple M4A file holds");
            // The remuxer is not given the cancel flag, so on this path a cancel is looked at only
            // after it returns.
            FFmpegRemuxer::remux(asset_->url().fileSystemPath(), replacement.temporaryPath(), start, end);
        }
        // The last point at which a cancel counts. Returning here skips the commit, so the file at
        // the output URL stays as it was; a cancel arriving later leaves the export completed.
        if (cancelled_) {
            finish(AVAssetExportSessionStatus::cancelled, std::nullopt);
            return;
        }
        // Committed before completed is reported, so an NSError from the commit still turns into a
        // failure.
        replacement.commit();
        finish(AVAssetExportSessionStatus::completed, std::nullopt);
    } catch (const NSError& error) {
        // An error raised after a cancel is reported as cancelled, but the error itself is kept.
        finish(cancelled_ ? AVAssetExportSessionStatus::cancelled : AVAssetExportSessionStatus::failed, error);
    }
}

void AVAssetExportSession::exportPCM(const std::filesystem::path& to, AudioFileType type, double start, double end) {
    auto source = AudioFileSource::open(asset_->url().fileSystemPath());
    const auto& d = source->dataFormat();
    const auto [first, last] = framesOf(start, end, d.mSampleRate, source->length());
    if (first >= last) throw makeAVError(AVErrorExportFailed, "The time range holds no audio");
    const bool isFloat = d.mFormatFlags & kAudioFormatFlagIsFloat;
    // Bit depth and the float flag come from the source, so samples keep their format; the bit
    // rate of 0 is a placeholder for PCM.
    const AudioFileWriteFormat format{type, AudioFileWriteFormat::linearPCM(type, d.mSampleRate, d.mChannelsPerFrame,
                                                                           d.mBitsPerChannel, isFloat), 0};
    auto sink = AudioFileSink::create(to, format);
    std::vector<double> frames(std::size_t(kExportChunkFrames) * d.mChannelsPerFrame);
    source->seek(first);
    for (int64_t at = first; at < last && !cancelled_;) {
        // The last chunk is cut to the range: 10000 frames are asked for as 4096, 4096 and 1808.
        const auto n = AVAudioFrameCount(std::min<int64_t>(kExportChunkFrames, last - at));
        const auto got = source->read(frames.data(), n);
        sink->write(frames.data(), got);
        at += got;
    }
    // Also reached after a cancel, where the loop stops early; run() then leaves the short file
    // uncommitted.
    sink->finish();
}

void AVAssetExportSession::exportAAC(const std::filesystem::path& to, double start, double end) {
    auto source = AudioFileSource::open(asset_->url().fileSystemPath());
    const auto& d = source->dataFormat();
    const auto [first, last] = framesOf(start, end, d.mSampleRate, source->length());
    if (first >= last) throw makeAVError(AVErrorExportFailed, "The time range holds no audio");
    const UInt32 channels = d.mChannelsPerFrame;
    const double rate = aacRateFor(d.mSampleRate);
    // Mono and stereo both get 128000 bits per second; six channels get 6 * 64000 = 384000.
    const AudioFileWriteFormat format{AudioFileType::m4a, AudioFileWriteFormat::aac(rate, channels),
                                      channels <= 2 ? 128000u : 64000u * channels};
    auto sink = AudioFileSink::create(to, format);
    SampleRateConverter resampler(d.mSampleRate, rate, channels);
    std::vector<double> frames(std::size_t(kExportChunkFrames) * channels), converted;
    source->seek(first);
    for (int64_t at = first; at < last && !cancelled_;) {
        const auto n = AVAudioFrameCount(std::min<int64_t>(kExportChunkFrames, last - at));
        const auto got = source->read(frames.data(), n);
        // Cleared for each chunk, so that the sink is given only what this call produces.
        converted.clear();
        resampler.process(frames.data(), got, converted);
        // The frame count comes from the converted samples, not from got, because resampling
        // changes it: going from 96000 to 48000 Hz roughly halves it.
        sink->write(converted.data(), AVAudioFrameCount(converted.size() / channels));
        at += got;
    }
    // The resampler may still hold back the last frames. They must be written before finish(), or
    // the end of the audio would be missing.
    converted.clear();
    resampler.flush(converted);
    sink->write(converted.data(), AVAudioFrameCount(converted.size() / channels));
    sink->finish();
}
