/*
 * Starts, stops, pauses and loops a player's audio. The play overloads lead to one that takes a
 * window in seconds, an optional start time and a reference host time; it stores the window
 * through preroll, schedules the fader, then a file segment or a buffer, and starts the node. The
 * node's completion comes back on the main queue and is matched against playbackCount_ before it
 * may restart a loop or call a handler. These methods share the window, the pause time and the
 * playing flag, so the order of their steps matters.
 */
#include "SXPlayer.h"

#include "AVAudioEngine.h"
#include "AVAudioTimeExtension.h"
#include "DispatchQueue.h"
#include "HostTime.h"
#include "SXLog.h"

#include <cmath>

namespace {

constexpr int64_t kFadeStartFrame = 512;

}  // namespace

void SXPlayer::play() { play(startTime(), endTime(), std::shared_ptr<AVAudioTime>(), std::nullopt); }

void SXPlayer::play(double from, double to) {
    // An end of 0 stands for the current end time; resume relies on this when it passes just a
    // start.
    if (to == 0) to = endTime();
    play(from, to, std::shared_ptr<AVAudioTime>(), std::nullopt);
}

void SXPlayer::play(const std::shared_ptr<AVAudioTime>& at) {
    auto time = at;
    if (time && time->isHostTimeValid() && time->hostTime() < AudioGetCurrentHostTime()) {
        SXLog("Scheduled time is in the past so playing now...");
        time = nullptr;
    }
    play(startTime(), endTime(), time, std::nullopt);
}

void SXPlayer::play(const std::shared_ptr<AVAudioTime>& at, std::optional<uint64_t> hostTime) {
    play(startTime(), endTime(), at, hostTime);
}

void SXPlayer::playWhen(double when, std::optional<uint64_t> hostTime) {
    play(startTime(), endTime(), when, hostTime);
}

// Turns a delay in seconds into a start time, counted in frames offline and in host time
// otherwise. With a rate of 48000 and a delay of 0.5, the offline start lies at sample 24000.
void SXPlayer::play(double from, double to, double when, std::optional<uint64_t> hostTime) {
    const uint64_t reference = hostTime.value_or(AudioGetCurrentHostTime());
    std::shared_ptr<AVAudioTime> start;
    if (playerRendersOffline()) {
        const double rate = outputSampleRate();
        const double frames = rate * when;
        // Casting NaN, infinity or a value beyond int64_t is undefined, so the bound sits just
        // under 2^63, about 9.22e18. Returning here leaves the current playback as it was.
        if (!std::isfinite(frames) || std::fabs(frames) >= 9.2e18) {
            SXLog("Start time does not convert to frames:", when);
            return;
        }
        start = AVAudioTime::make(reference, int64_t(frames), rate);
    } else {
        start = AVAudioTimeExtension::offset(AVAudioTime::make(reference), when);
    }
    play(from, to, start, reference);
}

void SXPlayer::play(double from, double to, const std::shared_ptr<AVAudioTime>& at, std::optional<uint64_t> hostTime) {
    const uint64_t reference = hostTime.value_or(AudioGetCurrentHostTime());
    auto start = at ? at : AVAudioTime::make(AudioGetCurrentHostTime());
    setIsPlaying(true);
    preroll(from, to);

    // Where the fade points count from: the automation's timeline runs on the fader's clock.
    const double rate = automationSampleRate();
    std::shared_ptr<AVAudioTime> fadeTime;
    if (start->isSampleTimeValid() && start->sampleRate() == rate) {
        fadeTime = start;
    } else {
        // A start on another rate or clock is converted through seconds. Sample 88200 at 44100 is
        // 2 s and becomes 96000 at 48000; a host time 1.5 s after the reference becomes 72000.
        double seconds = 0;
        if (start->isSampleTimeValid() && start->sampleRate() > 0)
            seconds = double(start->sampleTime()) / start->sampleRate();
        else if (start->isHostTimeValid() && start->hostTime() > reference)  // a start before the reference is now
            seconds = AVAudioTimeExtension::toSeconds(*start, reference);
        fadeTime = AVAudioTime::make(reference, int64_t(seconds * rate), rate);
    }
    // Offline, the automation counts from the start of rendering: the playback begins where rendering is now.
    if (playerRendersOffline())
        fadeTime = AVAudioTime::make(reference, fadeTime->sampleTime() + playerNode_->engine()->manualRenderingSampleTime(),
                                     rate);

    // The fader goes first, so a refusal here leaves no new audio queued on the node.
    if (!scheduleFader(fadeTime, kFadeStartFrame)) {
        setIsPlaying(false);
        return;
    }
    const bool scheduled = isBuffered() ? scheduleBuffer(start) : scheduleSegment(start);
    if (!scheduled) {
        stopFaderAutomation();
        resetFader();
        setIsPlaying(false);
        return;
    }
    playerNode_->play();
    // A seamless loop is left out: for it preroll has set the fader to a fixed gain instead.
    if (isFaded() && !isBufferFaded())
        if (auto fader = faderNode()) fader->startAutomation(fadeTime, AVAudioTimeExtension::offset(fadeTime, to));
    // A fresh playback has no pause time; resume puts its own back after play returns.
    setPauseTime(std::nullopt);
}

void SXPlayer::preroll(double from, double to) {
    // The schedule functions read the window stored here, so this must run before them. An end of
    // 0 becomes the duration and a start beyond the end becomes 0: preroll(5, 3) gives 0 to 3, and
    // load uses preroll(0, 0) for the whole file.
    const double end = to == 0 ? duration() : to;
    setStartTime(end < from ? 0 : from);
    setEndTime(end);
    if (isBuffered()) updateBuffer(false);
    if (isFaded() && !isBufferFaded())
        startFader();
    else if (auto fader = faderNode())
        fader->setGain(fade().maximumGain);
}

bool SXPlayer::scheduleSegment(const std::shared_ptr<AVAudioTime>& at) {
    if (!audioFile_) {
        SXLog("Unable to schedule file. There is no audio file.");
        return false;
    }
    const double rate = audioFile_->processingFormat().sampleRate();
    const int64_t length = audioFile_->length();
    // Times are cut to whole frames: 1.0 s to 2.5 s at 44100 gives frames 44100 to 110250, a total
    // of 66150.
    const double start = std::trunc(startTime() * rate);
    const double end = endTime() == 0 ? double(length) : std::trunc(endTime() * rate);
    if (!std::isfinite(start) || !std::isfinite(end) || std::fabs(start) >= 9.2e18 || std::fabs(end) >= 9.2e18) {
        SXLog("Unable to schedule file. The window does not convert to frames:", startTime(), endTime());
        return false;
    }
    const int64_t startFrame = int64_t(start);
    const int64_t totalFrames = int64_t(end) - startFrame;
    if (totalFrames < 1) {
        SXLog("Unable to schedule file. totalFrames to play is " + std::to_string(totalFrames) +
              ". audioFile.length is " + std::to_string(length));
        return false;
    }
    // frameCount_ has 32 bits, so a longer window would wrap in the cast below. The limit is
    // 4294967295 frames, about 27 hours at 44100.
    if (totalFrames > int64_t(UINT32_MAX)) {
        SXLog("Unable to schedule file. totalFrames to play is " + std::to_string(totalFrames) +
              ", more than a segment holds");
        return false;
    }
    frameCount_ = uint32_t(totalFrames);
    // The node streams the segment from the file; one it cannot play (the file gone, unreadable, or not holding
    // the window) is refused here, and no completion will come for it.
    try {
        playerNode_->scheduleSegment(audioFile_, startFrame, frameCount_, at,
                                     AVAudioPlayerNodeCompletionCallbackType::dataRendered, endingCallback());
    } catch (const std::exception& refusal) {
        SXLog("Unable to schedule file. " + std::string(refusal.what()));
        return false;
    }
    playerNode_->prepareWithFrameCount(frameCount_);
    return true;
}

bool SXPlayer::scheduleBuffer(const std::shared_ptr<AVAudioTime>& at) {
    // This local pointer keeps the buffer alive, since initialize below clears buffer_.
    auto buffer = buffer_;
    auto window = bufferWindow();
    // A buffer of another window (its read failed, or the window is empty) is not what was asked for.
    if (!buffer || !window || startingFrame_ != window->first || endingFrame_ != window->second) {
        const int64_t total = window ? window->second - window->first : 0;
        SXLog("Unable to schedule file. totalFrames to play is " + std::to_string(total) + ". audioFile.length is " +
              std::to_string(audioFile_ ? audioFile_->length() : 0));
        return false;
    }
    // Reconnecting for the buffer's format; the buffer taken above is the one scheduled.
    if (!(playerNode_->outputFormat(0) == buffer->format())) initialize(false);
    auto options = AVAudioPlayerNodeBufferOptions::interrupts;
    if (isLooping() && buffering_ == BufferingType::always) options = options | AVAudioPlayerNodeBufferOptions::loops;
    playerNode_->scheduleBuffer(buffer, at, options, AVAudioPlayerNodeCompletionCallbackType::dataRendered,
                                [ending = endingCallback()](auto type) { ending(type, false); });
    playerNode_->prepareWithFrameCount(buffer->frameLength());
    return true;
}

AVAudioPlayerNodeEndingHandler SXPlayer::endingCallback() {
    // A completion of an earlier playback (stopped, replaced, restarted) must not end the one running now.
    const uint64_t playback = ++playbackCount_;
    return [self = sharedPlayer(), playback](AVAudioPlayerNodeCompletionCallbackType, bool cutShort) {
        DispatchQueue::main().async([self, playback, cutShort] {
            // If playback 3 was replaced by 4, a late completion of 3 finds a count of 4 and
            // returns.
            if (playback != self->playbackCount_) return;
            if (cutShort) {
                // Still playing, so not stopped from here: the file could not be read on. That is no completed
                // playback (and no loop pass): the player stops where the audio ended.
                if (!self->isPlaying()) return;
                SXLog("The file stopped playing before the end of its window: it could not be read on");
                self->stop();
                self->stopFaderAutomation();
                return;
            }
            if (self->isLooping() && self->buffering_ == BufferingType::always) {
                self->setStartTime(self->loop().start());
                self->setEndTime(self->loop().end());
                self->setPauseTime(std::nullopt);
            } else if (self->currentFrame() > 0) {
                // A stopped node has no player time, so currentFrame gives 0 and a completion
                // caused by stop or pause does not get here.
                self->handleComplete();
            }
        });
    };
}

void SXPlayer::handleComplete() {
    stop();
    stopFaderAutomation();
    if (isLooping()) {
        setStartTime(loop().start());
        setEndTime(loop().end());
        play(startTime(), endTime(), std::shared_ptr<AVAudioTime>(), std::nullopt);
        if (loopCompletionHandler_) loopCompletionHandler_();
        return;
    }
    // play clears the pause time, so one still set here comes from resume. The start returns to 0
    // and the next play() begins at the top of the file.
    if (pauseTime_) {
        setStartTime(0);
        setPauseTime(std::nullopt);
    }
    if (completionHandler_) completionHandler_();
}

void SXPlayer::setPosition(double seconds) {
    // Stored first because the restart reads it. A position beyond the end restarts at 0 through
    // preroll.
    setStartTime(seconds);
    if (isPlaying()) {
        stop();
        play(startTime(), endTime(), std::shared_ptr<AVAudioTime>(), std::nullopt);
    }
}

void SXPlayer::stop() { stopCompletion(); }

void SXPlayer::stopCompletion() {
    if (!isPlaying()) return;
    playerNode_->stop();
    if (isFaded()) stopFaderAutomation();
    setIsPlaying(false);
}

void SXPlayer::pause() {
    // The time is read before stopping, because a stopped node no longer gives the elapsed part.
    setPauseTime(currentTime());
    stop();
}

void SXPlayer::resume() {
    // play overwrites the start with the resume point, so the old one is kept and restored. With a
    // start of 2 and a pause at 5, currentTime then gives 3 + 2 + elapsed, which continues from 5.
    const double saved = startTime();
    double time = pauseTime_.value_or(0);
    if (time >= duration()) time = 0;
    playerNode_->stop();
    play(time, 0);
    setStartTime(saved);
    setPauseTime(time);
    // setPauseTime has just marked the player as paused, so the flag is cleared after it.
    isPaused_ = false;
}

void SXPlayer::fadeOutAndStop(double time) {
    if (!isPlaying()) return;
    startFader();
    // Offline rendering does not follow the clock the timer runs on, so there the player stops at
    // once.
    if (time > 0 && framesFor(time) && !playerRendersOffline()) {
        SXLog("starting stopEnvelopeTime fade of " + std::to_string(time));
        fadeOut(time);
        // The timer of an earlier fade could otherwise stop the player in the middle of this one.
        if (auto pending = stopEnvelopeTimer()) pending->invalidate();
        std::weak_ptr<SXPlayer> weak = sharedPlayer();
        setStopEnvelopeTimer(Timer::scheduledTimer(time, false, [weak](Timer&) {
            if (auto self = weak.lock()) self->autoFadeOutCompletion();
        }));
        return;
    }
    stopCompletion();
}

void SXPlayer::autoFadeOutCompletion() {
    playerNode_->stop();
    stopFaderAutomation();
    setIsPlaying(false);
}
