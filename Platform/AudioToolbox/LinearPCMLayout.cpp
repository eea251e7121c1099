/*
 * Turns PCM stream descriptions into layouts and moves frames between raw buffer lists and
 * interleaved doubles. make refuses what it cannot describe, and the fields it fills steer all
 * later work. framesFitting matches a list's buffers against the layout and should come first,
 * because pack and unpack index the buffers without checking them. Both have a direct loop for
 * interleaved native 32-bit floats and signed 16-bit integers; other layouts go sample by sample
 * through store and load.
 */
#include "LinearPCMLayout.h"

#include <algorithm>
#include <cmath>
#include <cstring>

AudioStreamBasicDescription LinearPCMLayout::packed(double rate, UInt32 channels, UInt32 bits, bool isFloat, UInt32 flags) {
    AudioStreamBasicDescription d;
    d.mSampleRate = rate;
    d.mFormatID = kAudioFormatLinearPCM;
    d.mFormatFlags = (isFloat ? kAudioFormatFlagIsFloat : kAudioFormatFlagIsSignedInteger) | kAudioFormatFlagIsPacked | flags;
    d.mBitsPerChannel = bits;
    d.mChannelsPerFrame = channels;
    d.mFramesPerPacket = 1;
    // 16 bits and 2 channels give 16 / 8 * 2 = 4 bytes a frame, and with one frame a packet the
    // packet size is the same.
    d.mBytesPerFrame = bits / 8 * channels;
    d.mBytesPerPacket = d.mBytesPerFrame;
    return d;
}

// Fills the layout first and judges the description afterwards, so a half-valid layout never
// leaves this function.
std::optional<LinearPCMLayout> LinearPCMLayout::make(const AudioStreamBasicDescription& d) {
    LinearPCMLayout layout;
    layout.isFloat_ = d.mFormatFlags & kAudioFormatFlagIsFloat;
    layout.isSigned_ = d.mFormatFlags & kAudioFormatFlagIsSignedInteger;
    layout.bigEndian_ = d.mFormatFlags & kAudioFormatFlagIsBigEndian;
    layout.interleaved_ = !(d.mFormatFlags & kAudioFormatFlagIsNonInterleaved);
    layout.channels_ = d.mChannelsPerFrame;
    layout.bytesPerSample_ = d.mBitsPerChannel / 8;
    const UInt32 bits = d.mBitsPerChannel;
    // The accepted widths are whole bytes, at most 8 of them, which is what the scratch arrays in
    // load and store can hold. Only 8-bit integers may lack the signed flag.
    const bool typeKnown = layout.isFloat_ ? (bits == 32 || bits == 64)
                                           : (bits == 8 || ((bits == 16 || bits == 24 || bits == 32) && layout.isSigned_));
    // Computed in 64 bits because the channel count has not been checked yet and could overflow a
    // 32-bit product. For 16-bit stereo this is 4 when interleaved and 2 when each channel has its
    // own buffer.
    const uint64_t frameBytes = uint64_t(layout.bytesPerSample_) * (layout.interleaved_ ? d.mChannelsPerFrame : 1);
    // Passing these tests also guarantees a frame of at least one byte, which framesFitting
    // divides by. The isfinite test turns away NaN and infinite rates.
    if (d.mFormatID != kAudioFormatLinearPCM || !typeKnown || d.mChannelsPerFrame < 1 || d.mChannelsPerFrame > 64 ||
        !(std::isfinite(d.mSampleRate) && d.mSampleRate > 0) || d.mFramesPerPacket != 1 ||
        d.mBytesPerFrame != frameBytes || d.mBytesPerPacket != d.mBytesPerFrame)
        return std::nullopt;
    return layout;
}

std::optional<UInt32> LinearPCMLayout::framesFitting(const AudioBufferList& list, UInt32 frames) const {
    const UInt32 buffers = interleaved_ ? 1 : channels_;
    const UInt32 perBuffer = interleaved_ ? channels_ : 1;
    const UInt32 frameBytes = bytesPerSample_ * perBuffer;
    if (list.mNumberBuffers != buffers) return std::nullopt;
    for (UInt32 b = 0; b < buffers; ++b) {
        const AudioBuffer& buffer = list.mBuffers[b];
        if (!buffer.mData || buffer.mNumberChannels != perBuffer) return std::nullopt;
        // The smallest buffer decides, and the division drops a trailing partial frame: 10 bytes
        // of interleaved 16-bit stereo hold 10 / 4 = 2 frames.
        frames = std::min(frames, buffer.mDataByteSize / frameBytes);
    }
    return frames;
}

// Reads one sample of bytesPerSample_ bytes. The copy into a local array means the address needs
// no alignment, which 24-bit samples could not offer.
double LinearPCMLayout::load(const unsigned char* at) const {
    unsigned char bytes[8];
    for (UInt32 i = 0; i < bytesPerSample_; ++i) bytes[i] = at[bigEndian_ ? bytesPerSample_ - 1 - i : i];  // to little
    if (isFloat_) {
        if (bytesPerSample_ == 4) {
            float v;
            std::memcpy(&v, bytes, 4);
            return v;
        }
        double v;
        std::memcpy(&v, bytes, 8);
        return v;
    }
    uint32_t raw = 0;
    for (UInt32 i = 0; i < bytesPerSample_; ++i) raw |= uint32_t(bytes[i]) << (8 * i);
    const UInt32 bits = bytesPerSample_ * 8;
    const double scale = std::ldexp(1.0, int(bits) - 1);
    // Unsigned samples are centred on the scale: with 8 bits, 128 gives 0, 0 gives -1 and 255
    // gives 127/128.
    if (!isSigned_) return (double(raw) - scale) / scale;
    int64_t value = raw;
    // Extends the sign by hand: 16-bit 0xFFFF is 65535, less 65536 is -1. The 64-bit type is
    // needed because 2^32 is subtracted for 32-bit samples.
    if (raw & (uint32_t(1) << (bits - 1))) value -= int64_t(1) << bits;
    return double(value) / scale;
}

// The inverse of load: the sample is built in a local array lowest byte first, then copied out,
// reversed for big-endian layouts.
void LinearPCMLayout::store(unsigned char* at, double value) const {
    unsigned char bytes[8];
    if (isFloat_) {
        if (bytesPerSample_ == 4) {
            const float v = float(value);
            std::memcpy(bytes, &v, 4);
        } else {
            std::memcpy(bytes, &value, 8);
        }
    } else {
        const UInt32 bits = bytesPerSample_ * 8;
        const double scale = std::ldexp(1.0, int(bits) - 1);
        // Clipping follows rounding because the positive end is one step short: at 16 bits 1.0
        // becomes 32768 and is cut to 32767, while -1.0 fits as -32768. NaN is replaced first,
        // since clamp would let it through and converting it to an integer is undefined.
        const double q = std::isnan(value) ? 0.0 : std::clamp(std::nearbyint(value * scale), -scale, scale - 1);
        // The unsigned form is shifted up by the scale, so 8-bit silence is stored as 128. A
        // negative signed value wraps to two's complement, and its low bytes are the right ones
        // for any width: -1 in 24 bits is FF FF FF.
        const auto raw = uint32_t(int64_t(q) + (isSigned_ ? 0 : int64_t(scale)));
        for (UInt32 i = 0; i < bytesPerSample_; ++i) bytes[i] = (unsigned char)(raw >> (8 * i));
    }
    for (UInt32 i = 0; i < bytesPerSample_; ++i) at[bigEndian_ ? bytesPerSample_ - 1 - i : i] = bytes[i];
}

namespace {

// Samples of this machine's own types and byte order, moved without taking them apart byte by byte.
bool isNative(bool bigEndian) { return bigEndian == (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__); }

}  // namespace

// The caller must make sure that the frames fit and that the list matches the layout, as
// framesFitting reports.
void LinearPCMLayout::pack(const double* in, UInt32 frames, AudioBufferList& list) const {
    const UInt32 perBuffer = interleaved_ ? channels_ : 1;
    // This shortcut must give the same samples as store, so a change to rounding, clipping or NaN
    // handling belongs in both places.
    if (interleaved_ && isNative(bigEndian_) && (isFloat_ ? bytesPerSample_ == 4 : bytesPerSample_ == 2 && isSigned_)) {
        const std::size_t samples = std::size_t(frames) * channels_;
        if (isFloat_) {
            auto* out = static_cast<float*>(list.mBuffers[0].mData);
            for (std::size_t i = 0; i < samples; ++i) out[i] = float(in[i]);
        } else {
            auto* out = static_cast<int16_t*>(list.mBuffers[0].mData);
            for (std::size_t i = 0; i < samples; ++i)
                out[i] = std::isnan(in[i]) ? 0 : int16_t(std::clamp(std::nearbyint(in[i] * 32768.0), -32768.0, 32767.0));
        }
        // The size now tells the bytes written, not the capacity. A later framesFitting on this
        // list is limited by it, so a caller reusing the list has to restore the full size first.
        list.mBuffers[0].mDataByteSize = UInt32(samples * bytesPerSample_);
        return;
    }
    for (UInt32 b = 0; b < list.mNumberBuffers; ++b) {
        auto* data = static_cast<unsigned char*>(list.mBuffers[b].mData);
        for (UInt32 f = 0; f < frames; ++f)
            for (UInt32 k = 0; k < perBuffer; ++k) {
                // Interleaved, the one buffer holds all channels and k picks the channel;
                // otherwise k stays 0 and buffer b is channel b. For stereo, frame 3 of channel 1
                // comes from in[7] and goes to sample 7 of the single buffer or sample 3 of buffer
                // 1.
                const UInt32 c = interleaved_ ? k : b;
                store(data + (std::size_t(f) * perBuffer + k) * bytesPerSample_, in[std::size_t(f) * channels_ + c]);
            }
        list.mBuffers[b].mDataByteSize = frames * perBuffer * bytesPerSample_;
    }
}

// Mirrors pack, with the same shortcut and indexing. The output needs room for frames * channels_
// doubles.
void LinearPCMLayout::unpack(const AudioBufferList& list, UInt32 frames, double* out) const {
    const UInt32 perBuffer = interleaved_ ? channels_ : 1;
    if (interleaved_ && isNative(bigEndian_) && (isFloat_ ? bytesPerSample_ == 4 : bytesPerSample_ == 2 && isSigned_)) {
        const std::size_t samples = std::size_t(frames) * channels_;
        if (isFloat_) {
            const auto* in = static_cast<const float*>(list.mBuffers[0].mData);
            for (std::size_t i = 0; i < samples; ++i) out[i] = in[i];
        } else {
            const auto* in = static_cast<const int16_t*>(list.mBuffers[0].mData);
            // Dividing by a power of two is exact in a double, so a 16-bit sample unpacked here
            // and packed again keeps its value.
            for (std::size_t i = 0; i < samples; ++i) out[i] = in[i] / 32768.0;
        }
        return;
    }
    for (UInt32 b = 0; b < list.mNumberBuffers; ++b) {
        const auto* data = static_cast<const unsigned char*>(list.mBuffers[b].mData);
        for (UInt32 f = 0; f < frames; ++f)
            for (UInt32 k = 0; k < perBuffer; ++k) {
                const UInt32 c = interleaved_ ? k : b;
                out[std::size_t(f) * channels_ + c] = load(data + (std::size_t(f) * perBuffer + k) * bytesPerSample_);
            }
    }
}
