/*
 * Transforms, copies and searches PCM buffers. Reversing and copying move raw bytes and so work
 * for every sample type, while normalizing, fading and the peak search need float samples. The
 * transformations write into a fresh buffer and leave their input untouched, and normalizing takes
 * its gain from the peak search. The two partial copies allocate a buffer and let the appending
 * copy do the clamping and the format check.
 */
#include "AVAudioPCMBufferExtension.h"

#include "SXLog.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr AVAudioFrameCount kPeakBlockFrames = 512;
constexpr double kLn100 = 4.605170185988092;    // an exponential fade-in rises from 0.01 to 1
constexpr double kLn004 = -3.2188758248682006;  // an exponential fade-out falls from 1 to 0.04

// Keeps the capacity, not just the length, so the result has as much room to append as its source.
// Callers must check for null.
std::shared_ptr<AVAudioPCMBuffer> sameKind(const AVAudioPCMBuffer& buffer) {
    return AVAudioPCMBuffer::make(buffer.format(), buffer.frameCapacity());
}

// Sample f of channel c of a float buffer, interleaved or not.
inline float& sample(const AVAudioPCMBuffer& buffer, AVAudioChannelCount c, std::size_t f) {
    // The stride steps over the other channels of interleaved data: with two channels it is 2, so
    // frame 3 sits at index 6 from the channel's own first sample. The reference is writable even
    // though the buffer is const, and the transformations store their results through it.
    return buffer.floatChannelData()[c][f * buffer.stride()];
}

}  // namespace

std::shared_ptr<AVAudioPCMBuffer> AVAudioPCMBufferExtension::reverse(const std::shared_ptr<AVAudioPCMBuffer>& buffer) {
    auto result = sameKind(*buffer);
    if (!result) return nullptr;
    const AVAudioFrameCount frames = buffer->frameLength();
    const std::size_t frameBytes = buffer->format().bytesPerFrame();
    const AudioBufferList* from = buffer->audioBufferList();
    const AudioBufferList* to = result->audioBufferList();
    // Whole frames are moved, so interleaved channels keep their order within a frame. With three
    // frames, output 0, 1, 2 comes from input 2, 1, 0; an empty buffer copies nothing.
    for (UInt32 b = 0; b < from->mNumberBuffers; ++b) {
        const auto* in = static_cast<const std::byte*>(from->mBuffers[b].mData);
        auto* out = static_cast<std::byte*>(to->mBuffers[b].mData);
        for (AVAudioFrameCount i = 0; i < frames; ++i)
            std::memcpy(out + std::size_t(i) * frameBytes, in + std::size_t(frames - 1 - i) * frameBytes, frameBytes);
    }
    result->setFrameLength(frames);
    return result;
}

std::shared_ptr<AVAudioPCMBuffer> AVAudioPCMBufferExtension::normalize(const std::shared_ptr<AVAudioPCMBuffer>& buffer) {
    if (!buffer->floatChannelData()) return buffer;
    const auto found = peak(*buffer);
    if (!found) {
        SXLog("Failed getting peak amplitude, returning original buffer");
        return buffer;
    }
    auto result = sameKind(*buffer);
    if (!result) return nullptr;
    // A found peak is greater than 0, so this cannot divide by zero. A peak of 0.5 gives a gain of
    // 2.
    const float gain = 1.0f / found->amplitude;
    const AVAudioChannelCount channels = buffer->format().channelCount();
    for (std::size_t f = 0; f < buffer->frameLength(); ++f)
        for (AVAudioChannelCount c = 0; c < channels; ++c) sample(*result, c, f) = sample(*buffer, c, f) * gain;
    result->setFrameLength(buffer->frameLength());
    return result;
}

std::shared_ptr<AVAudioPCMBuffer> AVAudioPCMBufferExtension::fade(const std::shared_ptr<AVAudioPCMBuffer>& buffer,
                                                                  double inTime, double outTime,
                                                                  SXSettings::RampType inRampType,
                                                                  SXSettings::RampType outRampType) {
    const double rate = buffer->format().sampleRate();
    const AVAudioFrameCount length = buffer->frameLength();
    const double fadeInEnd = rate * inTime, fadeOutStart = double(length) - rate * outTime;
    constexpr double most = 9.2e18;  // frame counts are 64-bit
    // Converting a double outside the 64-bit range to an integer is undefined, so infinite, NaN
    // and huge results are turned away before the casts below. The start of the fade-out may be
    // negative, when the fade is longer than the buffer, hence the absolute value.
    const bool countable = (inTime <= 0 || (std::isfinite(fadeInEnd) && fadeInEnd < most)) &&
                           (outTime <= 0 || (std::isfinite(fadeOutStart) && std::fabs(fadeOutStart) < most));
    if (!buffer->floatChannelData() || !(inTime > 0 || outTime > 0) || !countable) {
        SXLog("Error fading buffer, returning original...");
        return buffer;
    }
    auto result = sameKind(*buffer);
    if (!result) return nullptr;

    const auto linear = SXSettings::RampType::linear, exponential = SXSettings::RampType::exponential;
    const int64_t inEnd = inTime > 0 ? int64_t(fadeInEnd) : 0;
    const int64_t outStart = outTime > 0 ? int64_t(fadeOutStart) : 0;
    // An exponential ramp multiplies, so it could never leave 0 and starts at 0.01 instead.
    double gain = inTime > 0 ? (inRampType == linear ? 0.0 : 0.01) : 1.0;
    auto stepIn = [&] {
        if (inRampType == linear) gain += 1.0 / fadeInEnd;
        else if (inRampType == exponential) gain *= std::exp(kLn100 / fadeInEnd);
    };
    auto stepOut = [&] {
        if (outRampType == linear) gain -= 1.0 / (rate * outTime);
        else if (outRampType == exponential) gain *= std::exp(kLn004 / (rate * outTime));
    };
    const AVAudioChannelCount channels = buffer->format().channelCount();
    // The gain is stepped before it is applied. A linear fade-in of 4 frames gives 0.25, 0.5,
    // 0.75, 1; a linear fade-out of 4 frames in a buffer of 10 starts at 6, leaves that frame at 1
    // and gives frames 7 to 9 0.75, 0.5, 0.25. Where the fades overlap the fade-in wins, and the
    // fade-out then carries on from the gain reached.
    for (AVAudioFrameCount i = 0; i < length; ++i) {
        if (inTime > 0 && int64_t(i) < inEnd) stepIn();
        else if (outTime > 0 && int64_t(i) > outStart) stepOut();
        else gain = 1.0;
        // Repeated steps gather rounding errors, which could otherwise push the gain slightly past
        // either end.
        gain = std::clamp(gain, 0.0, 1.0);
        for (AVAudioChannelCount c = 0; c < channels; ++c) sample(*result, c, i) = sample(*buffer, c, i) * float(gain);
    }
    result->setFrameLength(length);
    return result;
}

AVAudioFrameCount AVAudioPCMBufferExtension::copy(AVAudioPCMBuffer& buffer, const AVAudioPCMBuffer& source,
                                                  AVAudioFrameCount readOffset, AVAudioFrameCount frames) {
    // Unsigned, so this relies on the length never exceeding the capacity.
    const AVAudioFrameCount space = buffer.frameCapacity() - buffer.frameLength();
    if (space == 0) {
        SXLog("AVAudioBuffer copy(from) - no capacity!");
        return 0;
    }
    if (!(buffer.format() == source.format())) {
        SXLog("AVAudioBuffer copy(from) - formats must match!");
        return 0;
    }
    // An offset at or past the end gives 0 instead of wrapping around. With 300 source frames,
    // offset 250 and frames 0, 300 are wanted but 50 available, so at most 50 are copied.
    const AVAudioFrameCount available = readOffset < source.frameLength() ? source.frameLength() - readOffset : 0;
    const AVAudioFrameCount wanted = frames == 0 ? source.frameLength() : frames;
    const AVAudioFrameCount count = std::min({space, wanted, available});
    if (count == 0) {
        SXLog("AVAudioBuffer copy(from) - No frames to copy!");
        return 0;
    }
    // One run per buffer: a channel when deinterleaved, every channel when interleaved.
    const std::size_t frameBytes = buffer.format().bytesPerFrame();
    const AudioBufferList* from = source.audioBufferList();
    const AudioBufferList* to = buffer.audioBufferList();
    for (UInt32 b = 0; b < to->mNumberBuffers; ++b)
        std::memcpy(static_cast<std::byte*>(to->mBuffers[b].mData) + std::size_t(buffer.frameLength()) * frameBytes,
                    static_cast<const std::byte*>(from->mBuffers[b].mData) + std::size_t(readOffset) * frameBytes,
                    std::size_t(count) * frameBytes);
    // The length grows only after the copy, since the old length is where the new frames go.
    buffer.setFrameLength(buffer.frameLength() + count);
    return count;
}

std::shared_ptr<AVAudioPCMBuffer> AVAudioPCMBufferExtension::copyFrom(const AVAudioPCMBuffer& buffer,
                                                                      AVAudioFrameCount startSample) {
    // This check also keeps the unsigned subtraction below from wrapping.
    if (startSample >= buffer.frameLength()) return nullptr;
    auto result = AVAudioPCMBuffer::make(buffer.format(), buffer.frameLength() - startSample);
    if (!result || copy(*result, buffer, startSample, 0) == 0) return nullptr;
    return result;
}

std::shared_ptr<AVAudioPCMBuffer> AVAudioPCMBufferExtension::copyTo(const AVAudioPCMBuffer& buffer, AVAudioFrameCount count) {
    auto result = AVAudioPCMBuffer::make(buffer.format(), count);
    // A frame count of 0 would mean everything to copy, but it arises here only when the new
    // buffer has no room or the source no frames, and both copy nothing.
    if (!result || copy(*result, buffer, 0, std::min(buffer.frameLength(), count)) == 0) return nullptr;
    return result;
}

std::optional<AVAudioPCMBufferExtension::Peak> AVAudioPCMBufferExtension::peak(const AVAudioPCMBuffer& buffer) {
    if (buffer.frameLength() == 0 || !buffer.floatChannelData()) return std::nullopt;
    const AVAudioChannelCount channels = buffer.format().channelCount();
    // The floor of 0 keeps a negative minimum from letting silence count as a peak.
    float best = std::max(Peak::min.load(), 0.0f);
    std::optional<AVAudioFrameCount> at;
    for (AVAudioFrameCount f = 0; f < buffer.frameLength(); ++f)
        for (AVAudioChannelCount c = 0; c < channels; ++c)
            if (const float magnitude = std::fabs(sample(buffer, c, f)); magnitude > best) best = magnitude, at = f;
    if (!at) return std::nullopt;
    Peak result;
    // Integer division rounds down to the block start: frame 1300 is in block 2, which begins at
    // 1024.
    result.framePosition = int(*at / kPeakBlockFrames * kPeakBlockFrames);
    result.time = double(result.framePosition) / buffer.format().sampleRate();
    result.amplitude = best;
    return result;
}

double AVAudioPCMBufferExtension::peakTime(const AVAudioPCMBuffer& buffer) {
    const auto found = peak(buffer);
    // A result of 0 can mean either no peak or a peak in the first block.
    return found ? found->time : 0;
}
