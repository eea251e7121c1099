/*
 * Fills the player's memory buffer from its audio file when playback is buffered. The window in
 * seconds becomes a pair of file frames, which is compared with the pair last loaded to decide
 * whether a read is needed. Fresh audio is then normalized, reversed and faded as the settings
 * ask, and the new window is recorded last, so an early exit leaves the old one in place.
 */
#include "SXPlayer.h"

#include "AVAudioFileExtension.h"
#include "AVAudioPCMBufferExtension.h"
#include "SXLog.h"

#include <cmath>

std::optional<std::pair<int64_t, int64_t>> SXPlayer::bufferWindow() const {
    if (!audioFile_) return std::nullopt;
    const double rate = audioFile_->processingFormat().sampleRate();
    double start = startTime() * rate;
    double end = endTime() * rate;
    // Reversed playback counts time from the file's end, so the window is mirrored: 2 to 5 s of a
    // 10 s file reads 5 to 8 s.
    if (isReversed_) {
        const double d = duration();
        start = endTime() > 0 ? (d - endTime()) * rate : d * rate;
        end = (d - startTime()) * rate;
    }
    start = std::trunc(start);
    end = std::trunc(end);
    // The limit lies just under 2^63, about 9.22e18, which keeps both casts within the 64-bit
    // range.
    if (!std::isfinite(start) || !std::isfinite(end) || std::fabs(start) >= 9.2e18 || std::fabs(end) >= 9.2e18)
        return std::nullopt;
    return std::pair{int64_t(start), int64_t(end)};
}

void SXPlayer::updateBuffer(bool force) {
    if (!isBuffered() || !audioFile_) return;
    const auto window = bufferWindow();
    if (!window) {
        SXLog("Error, the window does not convert to frames. Unable to fill buffer.");
        return;
    }
    const auto [startFrame, endFrame] = *window;

    bool needsRead = force || !buffer_ || startingFrame_ != startFrame || endingFrame_ != endFrame;
    if (loop().needsUpdate && isLooping()) needsRead = true;
    // A changed fade also needs a fresh read, since fading the held buffer again would add to the
    // fade already in its samples.
    if (!needsRead && !(fade().needsUpdate && isFaded())) {
        SXLog("No buffer update needed");
        return;
    }
    if (audioFile_->length() < 1) {
        SXLog("ERROR updateBuffer: Could not set PCM buffer -> " + AVAudioFileExtension::fileNamePlusExtension(*audioFile_) +
              " length = 0.");
        return;
    }
    const int64_t frames = endFrame - startFrame;
    if (frames < 1) {
        SXLog("Error, endFrame must be after startFrame. Unable to fill buffer.");
        return;
    }
    // Buffer lengths are 32-bit, so a larger count would be cut short by the cast below.
    if (frames > int64_t(UINT32_MAX)) {
        SXLog("Error, the window holds more frames than a buffer. Unable to fill buffer.");
        return;
    }
    // A buffer that cannot be made changes nothing, the frame count included.
    auto buffer = AVAudioPCMBuffer::make(audioFile_->processingFormat(), AVAudioFrameCount(frames));
    if (!buffer) return;
    frameCount_ = uint32_t(frames);
    try {
        audioFile_->setFramePosition(startFrame);
        audioFile_->read(*buffer, frameCount_);
    } catch (const std::exception& error) {
        SXLog(std::string("ERROR SXPlayer: Couldn't read data into buffer. ") + error.what());
        return;
    }
    // Replaced only after a successful read; a failed one keeps the earlier audio.
    buffer_ = buffer;
    if (isLooping()) loop().needsUpdate = false;
    if (isNormalized_)
        if (auto normalized = AVAudioPCMBufferExtension::normalize(buffer_)) buffer_ = normalized;
    // Reversing precedes fading so that the fade-in falls on the audio heard first. A step that
    // returns no buffer leaves the previous one in use.
    if (isReversed_)
        if (auto reversed = AVAudioPCMBufferExtension::reverse(buffer_)) buffer_ = reversed;
    if (isFaded() && isBufferFaded()) {
        if (auto faded = AVAudioPCMBufferExtension::fade(buffer_, fade().inTime(), fade().outTime(),
                                                         SXSettings::RampType::exponential,
                                                         SXSettings::RampType::exponential))
            buffer_ = faded;
        fade().needsUpdate = false;
    }
    startingFrame_ = startFrame;
    endingFrame_ = endFrame;
}
