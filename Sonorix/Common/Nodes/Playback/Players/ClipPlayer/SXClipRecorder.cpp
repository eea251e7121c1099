/*
 * Records stretches of a node's output into temporary files. recordClip queues a Clip; the tap
 * calls handleTapBuffer for each buffer, which cuts it to every overlapping clip, makes the clip's
 * file with its first buffer and writes. A clip ends through finaliseLocked, which takes it off
 * clips_ under mutex_ and packs its outcome into a Delivery; deliver then runs the completion
 * without the lock and removes the file. No audio is written until start() runs the clock.
 */
#include "SXClipRecorder.h"

#include "AVAudioNode.h"
#include "AVAudioPCMBufferExtension.h"
#include "DispatchQueue.h"
#include "FileManager.h"
#include "NSError.h"
#include "NSException.h"
#include "SXAudioFile.h"
#include "SXLog.h"
#include "UUID.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <limits>
#include <system_error>

namespace {

// Set while this thread runs a tap handler: a recorder that goes away there cannot remove the tap it runs in.
thread_local bool insideTapHandler = false;

// Seconds as a frame count at the rate, truncated toward zero into 0 ... 2^32 - 1. A product a hair below a
// whole frame (rounding in the seconds that gave it) counts as that frame.
AVAudioFrameCount framesOf(double seconds, double sampleRate) {
    // The margin lifts 4409.99999999 to 4410, while 4409.9 still gives 4409.
    const double frames = std::floor(seconds * sampleRate + 1e-7);
    // The negated comparison sends NaN here as well as zero and negative counts.
    if (!(frames > 0)) return 0;
    if (frames >= double(std::numeric_limits<AVAudioFrameCount>::max())) return std::numeric_limits<AVAudioFrameCount>::max();
    return AVAudioFrameCount(frames);
}

// Call it only from inside a catch block: the bare throw needs a current exception and ends the
// program without one. A ClipRecordingError keeps its type, so that the receiver can tell its
// cases apart; the others arrive as NSError.
std::shared_ptr<const LocalizedError> currentError() {
    try {
        throw;
    } catch (const ClipRecordingError& error) {
        return std::make_shared<ClipRecordingError>(error);
    } catch (const NSError& error) {
        return std::make_shared<NSError>(error);
    } catch (const LocalizedError& error) {
        return std::make_shared<NSError>(error.bridged());
    } catch (const std::exception& error) {
        return std::make_shared<NSError>(NSError("Sonorix.SXClipRecorder", 0, {{NSLocalizedDescriptionKey, std::string(error.what())}}));
    }
}

}  // namespace

// One requested recording. The pending list and a running tap handler can both hold it, so its
// fields are read and changed under mutex_, and finalised tells the handler that another thread
// has ended it.
struct SXClipRecorder::Clip {
    // The requested start until the first buffer arrives, then the time at which the audio really
    // begins.
    double startTime = 0;
    double endTime = 0;
    // Set with the first overlapping buffer; its presence marks a clip that has begun.
    std::shared_ptr<AVAudioTime> audioTimeStart;
    std::optional<int64_t> nextSampleTime;  // the tap time that continues what was written: another one is a gap
    // Made with the first buffer and moved out when the clip is finalised, so it is null both
    // before and after.
    std::shared_ptr<SXAudioFile> audioFile;
    Completion completion;
    TapCallback tap;
    bool finalised = false;  // taken out of the pending list: its completion has been handed out, once
};

std::shared_ptr<SXClipRecorder> SXClipRecorder::make(std::shared_ptr<SXOutput> node) {
    auto recorder = std::make_shared<SXClipRecorder>(std::move(node));
    // Cannot move into the constructor: installTap calls shared_from_this, which needs a
    // shared_ptr that already owns the recorder.
    recorder->installTap();
    return recorder;
}

SXClipRecorder::SXClipRecorder(std::shared_ptr<SXOutput> node)
    : node_(std::move(node)), timing_(SXNodeTiming::make(node_)) {}

SXClipRecorder::~SXClipRecorder() {
    if (!insideTapHandler) {
        removeTap(node_);
        return;
    }
    // Removing the tap joins the thread we are on: the main queue does it instead.
    DispatchQueue::main().async([node = node_] {
        if (auto output = node ? node->outputNode() : nullptr) output->removeTapOnBus(0);
    });
}

void SXClipRecorder::installTap() {
    auto output = node_ ? node_->outputNode() : nullptr;
    if (!output) return;
    // The tap must not own the recorder: its destructor is what removes the tap, and with a strong
    // reference it would never run.
    std::weak_ptr<SXClipRecorder> weak = shared_from_this();
    try {
        output->installTapOnBus(0, kTapBufferSize, std::nullopt,
                                [weak](std::shared_ptr<AVAudioPCMBuffer> buffer, std::shared_ptr<AVAudioTime> when) {
                                    insideTapHandler = true;
                                    // self is released at the end of this statement, with the flag
                                    // still set. If it was the last reference, the destructor runs
                                    // right here and leaves the tap to the main queue.
                                    if (auto self = weak.lock()) self->handleTapBuffer(buffer, when);
                                    insideTapHandler = false;
                                });
    } catch (const NSException& exception) {
        SXLog("Could not install the clip recorder's tap:", exception.reason());
    }
}

void SXClipRecorder::removeTap(const std::shared_ptr<SXOutput>& from) {
    if (auto output = from ? from->outputNode() : nullptr) output->removeTapOnBus(0);
}

std::shared_ptr<SXOutput> SXClipRecorder::node() const {
    std::lock_guard lock(mutex_);
    return node_;
}

void SXClipRecorder::setNode(std::shared_ptr<SXOutput> node) {
    std::lock_guard lock(mutex_);
    node_ = std::move(node);
}

// The tap thread reads timing_ too, so the clock is used only under mutex_, here and in the
// methods below.
bool SXClipRecorder::isStarted() const {
    std::lock_guard lock(mutex_);
    return timing_->isStarted();
}

double SXClipRecorder::currentTime() const {
    std::lock_guard lock(mutex_);
    return timing_->currentTime();
}

void SXClipRecorder::setPosition(double seconds) {
    std::lock_guard lock(mutex_);
    timing_->setPosition(seconds);
}

double SXClipRecorder::position(const std::shared_ptr<AVAudioTime>& at) const {
    std::lock_guard lock(mutex_);
    return timing_->position(at);
}

std::shared_ptr<AVAudioTime> SXClipRecorder::audioTime(double at) const {
    std::lock_guard lock(mutex_);
    return timing_->audioTime(at);
}

// True from recordClip until the last clip is finalised, so also while a clip still waits for its
// start time.
bool SXClipRecorder::isRecording() const {
    std::lock_guard lock(mutex_);
    return !clips_.empty();
}

void SXClipRecorder::start(const std::shared_ptr<AVAudioTime>& at) {
    std::vector<Delivery> deliveries;
    {
        std::lock_guard lock(mutex_);
        if (timing_->isStarted()) return;
        const double reached = timing_->currentTime();
        // Runs over a copy, as finaliseLocked erases from clips_. A clip whose end the clock has
        // already reached can get no audio any more: with the clock at 5, a clip from 2 to 5 ends
        // with a timing error and one from 2 to 6 stays.
        for (const auto& clip : std::vector<std::shared_ptr<Clip>>(clips_))
            if (!(clip->endTime > reached))
                deliveries.push_back(
                    finaliseLocked(clip, std::make_shared<ClipRecordingError>(ClipRecordingError::timingError), nullptr));
    }
    // Completions run without the lock, so they may call the recorder.
    for (auto& delivery : deliveries) deliver(delivery);
    std::lock_guard lock(mutex_);
    timing_->start(at);
}

void SXClipRecorder::stop(const Callback& callback) {
    std::vector<Delivery> deliveries;
    {
        std::lock_guard lock(mutex_);
        if (!timing_->isStarted()) return;
        // The clock stops under the same lock that finalises the clips, so no later tap buffer can
        // slip in between.
        timing_->stop();
        for (const auto& clip : std::vector<std::shared_ptr<Clip>>(clips_))
            deliveries.push_back(finaliseLocked(clip, nullptr, callback));
    }
    for (auto& delivery : deliveries) deliver(delivery);
}

void SXClipRecorder::recordClip(double time, double duration, TapCallback tap, Completion completion) {
    // The negated comparisons refuse NaN too. An infinite duration passes and gives a clip with no
    // end of its own.
    if (!(time >= 0) || !(duration > 0)) throw ClipRecordingError(ClipRecordingError::invalidParameters);
    const double end = time + duration;
    std::lock_guard lock(mutex_);
    // A start in the past is accepted as long as the end lies ahead: a clip from 2 to 5 is taken
    // with the clock at 4.9 and refused at 5.
    if (!(timing_->currentTime() < end)) throw ClipRecordingError(ClipRecordingError::invalidParameters);
    auto clip = std::make_shared<Clip>();
    clip->startTime = time;
    clip->endTime = end;
    clip->tap = std::move(tap);
    clip->completion = std::move(completion);
    clips_.push_back(std::move(clip));
}

void SXClipRecorder::stopRecording(std::optional<double> endTime, Callback callback) {
    std::unique_lock lock(mutex_);
    const double end = endTime ? *endTime : timing_->currentTime();
    if (callback && clips_.empty()) {
        // With no clip pending there is nothing to wait for: the callback runs at once on the
        // caller's thread, after the lock is released so that it may call the recorder.
        lock.unlock();
        callback();
        return;
    }
    // Every clip leaves the group once, after its own completion; the last one hands the callback to the main
    // queue.
    auto remaining = callback ? std::make_shared<std::atomic<std::size_t>>(clips_.size()) : nullptr;
    for (const auto& clip : clips_) {
        // Only moves the end; the tap handler finalises the clip when a buffer reaches it, so the
        // audio up to that point still gets written.
        clip->endTime = end;
        if (!callback) continue;
        // The earlier completion is wrapped, not replaced. A second call wraps the wrapper, so the
        // callbacks of both calls are counted down.
        clip->completion = [previous = std::move(clip->completion), remaining, callback](const ClipRecordingResult& result) {
            if (previous) previous(result);
            // fetch_sub returns the value before the subtraction: with three clips it gives 3, 2
            // and 1, and the one that sees 1 is the last.
            if (remaining->fetch_sub(1) == 1) DispatchQueue::main().async(callback);
        };
    }
}

void SXClipRecorder::createFileLocked(Clip& clip, const AVAudioPCMBuffer& buffer) {
    const AVAudioFormat& format = buffer.format();
    // The file holds interleaved floats at the buffer's rate and channel count, while the file
    // object takes buffers in the tap's own layout.
    auto fileFormat =
        AVAudioFormat::make(AVAudioCommonFormat::pcmFormatFloat32, format.sampleRate(), format.channelCount(), true);
    if (!fileFormat) throw ClipRecordingError(ClipRecordingError::formatError);
    // A fresh UUID as the name keeps clips recorded at the same time apart.
    const URL url =
        FileManager::defaultManager().temporaryDirectory().appendingPathComponent(UUID().uuidString() + ".caf");
    const auto path = url.fileSystemPath().lexically_normal();
    clip.audioFile =
        std::make_shared<SXAudioFile>(path, fileFormat->settings(), format.commonFormat(), format.isInterleaved());
}

void SXClipRecorder::handleTapBuffer(const std::shared_ptr<AVAudioPCMBuffer>& buffer,
                                     const std::shared_ptr<AVAudioTime>& time) {
    if (!buffer) return;
    std::vector<std::shared_ptr<Clip>> pending;
    double timeIn = 0, timeOut = 0;
    const double sampleRate = buffer->format().sampleRate();
    {
        std::lock_guard lock(mutex_);
        if (!timing_->isStarted() || !(sampleRate > 0)) return;
        timeIn = timing_->position(time);
        timeOut = timeIn + double(buffer->frameLength()) / sampleRate;
        // A copy, because clips leave clips_ while the loop below runs. The lock is not held
        // across the loop, so each clip is checked again before it is used.
        pending = clips_;
    }

    for (const auto& clip : pending) {
        if (endedAtGap(clip, time)) continue;
        Delivery delivery;
        std::shared_ptr<AVAudioPCMBuffer> toWrite;
        std::shared_ptr<AVAudioTime> passedTime;
        TapCallback tap;
        bool endsHere = false;
        {
            std::lock_guard lock(mutex_);
            // Both bounds are half-open: a clip that starts exactly at timeOut waits for the next
            // buffer, and a buffer that begins exactly at the clip's end is not part of it.
            if (clip->finalised || !(clip->startTime < timeOut && timeIn < clip->endTime)) continue;
            AVAudioFrameCount cutAtStart = 0;
            if (!clip->audioTimeStart) {
                SXLog("clip.startTime " + SXLogText(clip->startTime));
                SXLog("timeIn " + SXLogText(timeIn));
                // A clip whose start has already passed begins with this buffer: requested at 0.5
                // and first met at 1.0, it reports a start of 1.0.
                clip->startTime = std::max(clip->startTime, timeIn);
                SXLog("= ip.startTime " + SXLogText(clip->startTime));
                auto start = timing_->audioTime(clip->startTime);
                if (!start) {
                    delivery = finaliseLocked(clip, std::make_shared<ClipRecordingError>(ClipRecordingError::timingError),
                                              nullptr);
                } else {
                    clip->audioTimeStart = start;
                    passedTime = start;
                    // At 48000 Hz, a buffer from 1.0 to 1.1 and a clip from 1.02 skip the first
                    // 960 frames.
                    cutAtStart = framesOf(clip->startTime - timeIn, sampleRate);
                    toWrite = AVAudioPCMBufferExtension::copyFrom(*buffer, cutAtStart);
                    if (!toWrite) {
                        toWrite = buffer;
                        // Must match what toWrite holds, because the end cut below counts from its
                        // first frame.
                        cutAtStart = 0;
                    }
                }
            } else {
                toWrite = buffer;
                passedTime = time;
            }
            if (toWrite) {
                // A clip whose end falls on the buffer's last frame ends here, with all of it.
                endsHere = clip->endTime <= timeOut;
                if (endsHere) {
                    // Frames from the buffer's start to the clip's end, less those cut off in
                    // front. With the clip from 1.02 to 1.06 in that buffer: 2880 - 960 = 1920
                    // frames, or 0.04 s.
                    const int64_t keep = int64_t(framesOf(clip->endTime - timeIn, sampleRate)) - int64_t(cutAtStart);
                    if (keep > 0) {
                        auto cut = AVAudioPCMBuffer::make(toWrite->format(), AVAudioFrameCount(keep));
                        if (cut && AVAudioPCMBufferExtension::copy(*cut, *toWrite, 0, AVAudioFrameCount(keep)) > 0)
                            toWrite = cut;
                    }
                }
                if (!clip->audioFile) {
                    try {
                        createFileLocked(*clip, *toWrite);
                    } catch (...) {
                        delivery = finaliseLocked(clip, currentError(), nullptr);
                        // Skips the tap callback and the write; the delivery with the error still
                        // goes out at the end of the pass.
                        toWrite = nullptr;
                    }
                }
                // Copied under the lock, then called without it.
                tap = clip->tap;
            }
        }
        if (toWrite) {
            // Runs unlocked, so the callback may call the recorder, even to stop it. That can
            // finalise this very clip, hence the second check under the lock.
            if (tap) tap(toWrite, passedTime);
            std::lock_guard lock(mutex_);
            if (clip->finalised) continue;  // stopped meanwhile: the clip is delivered already
            try {
                clip->audioFile->write(*toWrite);
                // Counts the whole tap buffer, not the part that was cut out, as the next buffer
                // continues the tap's time: 4800 frames at sample time 48000 make 52800 the
                // expected one.
                if (time && time->isSampleTimeValid())
                    clip->nextSampleTime = time->sampleTime() + int64_t(buffer->frameLength());
                if (endsHere) delivery = finaliseLocked(clip, nullptr, nullptr);
            } catch (...) {
                delivery = finaliseLocked(clip, currentError(), nullptr);
            }
        }
        // An empty delivery, from a clip that goes on, does nothing here.
        deliver(delivery);
    }
}

// Takes the lock itself and delivers after releasing it, so it must be called without the lock.
bool SXClipRecorder::endedAtGap(const std::shared_ptr<Clip>& clip, const std::shared_ptr<AVAudioTime>& time) {
    Delivery delivery;
    {
        std::lock_guard lock(mutex_);
        // A gap can be told only for a clip that has written audio, and only from valid sample
        // times. If 52800 was expected, a buffer at 57600 means 4800 lost frames; an earlier time
        // ends the clip just the same.
        if (clip->finalised || !clip->audioTimeStart || !clip->nextSampleTime || !time || !time->isSampleTimeValid() ||
            time->sampleTime() == *clip->nextSampleTime)
            return false;
        // The tap lost frames inside the clip: joining the audio on both sides of the gap would make a clip that
        // never sounded. It ends with the error, and with what it held before the gap.
        SXLog("The recorded node's output has a gap inside a clip: the clip ends with a timing error");
        delivery = finaliseLocked(clip, std::make_shared<ClipRecordingError>(ClipRecordingError::timingError), nullptr);
    }
    deliver(delivery);
    return true;
}

// Call with mutex_ held, on a clip the caller holds by a reference of its own, since erasing it
// from clips_ may drop the list's. The returned delivery must go to deliver() after unlocking, or
// the completion is lost.
SXClipRecorder::Delivery SXClipRecorder::finaliseLocked(const std::shared_ptr<Clip>& clip,
                                                        std::shared_ptr<const LocalizedError> error,
                                                        const Callback& callback) {
    Delivery delivery;
    clip->finalised = true;
    clips_.erase(std::remove(clips_.begin(), clips_.end(), clip), clips_.end());
    // Moved out, so that the completion can be handed out only once.
    delivery.completion = std::move(clip->completion);
    delivery.callback = callback;
    auto file = std::move(clip->audioFile);
    if (!file) {
        delivery.result = ClipRecordingResult::error(
            error ? error : std::make_shared<ClipRecordingError>(ClipRecordingError::clipIsEmpty));
        return delivery;
    }
    const URL url = URL::fileURLWithPath(file->url());
    // Set even when the result is an error, so a file that stayed empty is removed too.
    delivery.fileToRemove = url;
    if (file->length() < 1) {
        // Made, but nothing written to it.
        delivery.result = ClipRecordingResult::error(
            error ? error : std::make_shared<ClipRecordingError>(ClipRecordingError::clipIsEmpty));
    } else if (clip->audioTimeStart) {
        // The duration comes from the frames in the file, not from the requested end, so it is
        // right for a clip cut short as well.
        const ClipRecording recording{url, clip->startTime, file->duration()};
        // An error that stopped the writing is reported, with what was recorded before it.
        delivery.result = error ? ClipRecordingResult::error(error, recording) : ClipRecordingResult::clip(recording);
    } else {
        delivery.result = ClipRecordingResult::error(
            error ? error : std::make_shared<ClipRecordingError>(ClipRecordingError::timingError));
    }
    file.reset();  // closed: complete on disk before anyone reads it
    return delivery;
}

// Call without the lock: both callbacks are foreign code and may call the recorder. The clip's
// file exists only until the completion returns, so a receiver that wants to keep it must move or
// copy it in there.
void SXClipRecorder::deliver(Delivery& delivery) {
    if (delivery.completion && delivery.result) delivery.completion(*delivery.result);
    if (delivery.callback) delivery.callback();
    if (!delivery.fileToRemove) return;
    std::error_code error;
    const auto& path = delivery.fileToRemove->fileSystemPath();
    // The completion may have moved the file away, which is not an error. The error_code overloads
    // keep a file system failure from throwing; a failed removal is only logged.
    if (std::filesystem::exists(path, error)) {
        std::filesystem::remove(path, error);
        if (error) SXLog(error.message());
    }
}
