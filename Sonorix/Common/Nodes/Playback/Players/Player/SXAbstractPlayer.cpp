/*
 * Manages a player's playback window, gain and fades, turning the fades into automation points on
 * an optional fader rather than altering any audio. The gain kept in the fade settings is the
 * level that fade-ins rise to and that a reset returns to. Seconds pass through two converters
 * that return nothing for unusable values, and scheduling stops before it touches the fader if a
 * conversion fails. Points written for a playback wait for the caller to start the automation,
 * whereas an immediate fade-out starts it itself. Without a fader, the fader operations do
 * nothing.
 */
#include "SXAbstractPlayer.h"

#include "AVAudioEngine.h"
#include "AVAudioTimeExtension.h"
#include "HostTime.h"
#include "SXLog.h"
#include "SXManager.h"
#include "SXSettings.h"

#include <cmath>

SXAbstractPlayer::SXAbstractPlayer() : SXNode() {}

SXAbstractPlayer::SXAbstractPlayer(std::shared_ptr<AVAudioUnit> avAudioUnit, bool attach)
    : SXNode(std::move(avAudioUnit), attach) {}

SXAbstractPlayer::SXAbstractPlayer(std::shared_ptr<AVAudioNode> avAudioNode, bool attach)
    : SXNode(std::move(avAudioNode), attach) {}

// A player without a node or an engine counts as realtime, and so does an engine in manual
// rendering whose mode is not offline.
SXAbstractPlayer::RenderingMode SXAbstractPlayer::renderingMode() const {
    auto node = avAudioUnitOrNode();
    auto engine = node ? node->engine() : nullptr;
    if (engine && engine->isInManualRenderingMode() &&
        engine->manualRenderingMode() == AVAudioEngineManualRenderingMode::offline)
        return RenderingMode::offline;
    return RenderingMode::realtime;
}

double SXAbstractPlayer::sampleRate() const { return SXSettings::sampleRate(); }

void SXAbstractPlayer::setStopEnvelopeTime(double seconds) {
    stopEnvelopeTime_ = seconds;
    if (seconds > 0 && faderNode_ && !faderNode_->isStarted()) faderNode_->start();
}

// The gain is stored even when there is no fader, because later fades and resets read it from the
// fade settings.
void SXAbstractPlayer::setGain(double gain) {
    if (faderNode_) {
        if (gain != 1.0 && !faderNode_->isStarted()) faderNode_->start();
        if (gain == 1.0 && faderNode_->isStarted()) faderNode_->stop();  // unity gain needs no fader
    }
    fade_.maximumGain = gain;
    if (faderNode_) faderNode_->setGain(gain);
}

// Zero stands for the whole duration, and later ends are clamped to it: with a duration of 10 s,
// both 0 and 12 give 10.
void SXAbstractPlayer::setEndTime(double seconds) {
    if (seconds == 0) seconds = duration();
    endTime_ = std::min(seconds, duration());
}

void SXAbstractPlayer::startFader() {
    if (faderNode_ && !faderNode_->isStarted()) faderNode_->start();
}

void SXAbstractPlayer::bypassFader() {
    if (faderNode_ && faderNode_->isStarted()) faderNode_->stop();
}

void SXAbstractPlayer::resetFader() {
    if (faderNode_) faderNode_->setGain(fade_.maximumGain);
}

void SXAbstractPlayer::stopFaderAutomation() {
    if (faderNode_) faderNode_->stopAutomation();
}

// Truncation comes before the sign test, so a tiny negative time that rounds to zero is accepted
// as 0 frames. At 44100 Hz, 0.5 s gives 22050.
std::optional<uint32_t> SXAbstractPlayer::framesFor(double seconds) const {
    const double frames = std::trunc(seconds * automationSampleRate());
    if (!std::isfinite(frames) || frames < 0 || frames >= 4294967296.0) return std::nullopt;
    return uint32_t(frames);
}

// Unlike a frame count, a position may be negative, as when a fade-out would have to begin before
// the start frame.
std::optional<int64_t> SXAbstractPlayer::positionFor(double seconds) const {
    const double frames = std::trunc(seconds * automationSampleRate());
    // 2^63 is the first double beyond the range; -2^63 itself fits.
    if (!std::isfinite(frames) || frames >= 9223372036854775808.0 || frames < -9223372036854775808.0)
        return std::nullopt;
    return int64_t(frames);
}

bool SXAbstractPlayer::scheduleFader(const std::shared_ptr<AVAudioTime>& audioTime, int64_t startFrame) {
    if (!audioTime || !faderNode_) return true;
    const double minimumGain = Fade::minimumGain;
    const AUEventSampleTime anchor = audioTime->sampleTime();

    // Every frame count first: a time that does not convert changes nothing.
    const bool fadesIn = fade_.inTime() > 0 && offsetTime_ < fade_.inTime();
    // The zeros stand for fades that are not used, so a skipped fade passes the checks below.
    std::optional<uint32_t> offsetFrames = 0, inFrames = 0, outFrames = 0, outOffset = 0;
    int64_t outAt = 0;
    bool outAtFits = true;
    if (fadesIn) {
        offsetFrames = framesFor(offsetTime_);
        inFrames = framesFor(fade_.inTime());
    }
    if (fade_.outTime() > 0) {
        // Seconds from the window's start to the fade-out: a 10 s window with a 2 s fade gives 8,
        // while a 1 s window with a 3 s fade gives -2.
        const double lead = (endTime() - startTime()) - fade_.outTime();
        outFrames = framesFor(fade_.outTime());
        if (offsetTime_ > 0 && lead < 0) {  // the fade-out should already be under way
            outAt = 0;
            // With a lead of -2 s at 44100 Hz, the ramp is entered 88200 frames in.
            outOffset = framesFor(-lead);
        } else {
            const auto leadFrames = positionFor(lead);
            outAtFits = leadFrames && !__builtin_add_overflow(startFrame, *leadFrames, &outAt);
        }
    }
    // Tested separately because a NaN fade time fails the comparisons above and would skip its
    // conversion unnoticed.
    const bool finite = std::isfinite(offsetTime_) && std::isfinite(fade_.inTime()) && std::isfinite(fade_.outTime());
    if (!finite || !offsetFrames || !inFrames || !outFrames || !outOffset || !outAtFits) {
        SXLog("Fade times do not convert to frames: offset", offsetTime_, "in", fade_.inTime(), "out", fade_.outTime(),
              "window", startTime(), "to", endTime());
        return false;
    }

    // Old points must go first, or they would mix with those of this playback.
    faderNode_->stopAutomation();
    if (fadesIn) {
        // Silences the fader down to the minimum gain before the ramp begins, so no audio passes
        // at the previous level.
        faderNode_->setGain(minimumGain);
        faderNode_->addAutomationPoint(minimumGain, 0, 0, 0, fade_.inTaper(), fade_.inSkew, 0);
        faderNode_->addAutomationPoint(fade_.maximumGain, startFrame, anchor, *inFrames, fade_.inTaper(), fade_.inSkew,
                                       *offsetFrames);
    } else {
        // No fade-in, or an offset already past it: a zero-length ramp puts the gain at its
        // maximum, whatever level an earlier fade left.
        faderNode_->addAutomationPoint(fade_.maximumGain, AUEventSampleTimeImmediate, anchor, 0, fade_.inTaper(),
                                       fade_.inSkew, 0);
    }
    if (fade_.outTime() > 0)
        faderNode_->addAutomationPoint(minimumGain, outAt, anchor, *outFrames, fade_.outTaper(), fade_.outSkew,
                                       *outOffset);
    return true;
}

void SXAbstractPlayer::fadeOut(double duration, std::optional<double> taper) {
    // Converted before the running automation is stopped, so a refused duration leaves that
    // automation as it was.
    const auto frames = framesFor(duration);
    if (!frames) {
        SXLog("Fade-out time does not convert to frames:", duration);
        return;
    }
    if (faderNode_) {
        faderNode_->stopAutomation();
        faderNode_->addAutomationPoint(Fade::minimumGain, AUEventSampleTimeImmediate, 0, *frames,
                                       taper.value_or(fade_.outTaper()));
        // Both the point's anchor and this start time use sample 0, so the ramp counts from the
        // present host time.
        faderNode_->startAutomation(AVAudioTime::make(AudioGetCurrentHostTime(), int64_t(0), automationSampleRate()),
                                    nullptr);
    }
}

void SXAbstractPlayer::detach() {
    if (auto node = avAudioUnitOrNode(); node && node->engine()) SXManager::detach({node});
    if (faderNode_) faderNode_->detach();
    // Dropping the pointer makes later fader calls do nothing until a new fader is set.
    faderNode_ = nullptr;
}
