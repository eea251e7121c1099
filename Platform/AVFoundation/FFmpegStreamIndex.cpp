/*
 * Decodes a file once from end to end to learn its format and exact length, noting on the way
 * where decoding can start again. In `count`, a packet observer and the decoding loop share
 * `length`: the loop adds each frame's samples, and the observer stamps a point with the total so
 * far. The points are therefore in rising order of frames, which the binary search in
 * `pointBefore` relies on.
 */
#include "FFmpegStreamIndex.h"

#include "AVAudioFileError.h"
#include "FFmpegDecoding.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <utility>

namespace {

constexpr UInt32 kAudioFormatMPEGLayer3 = fourCharCode(".mp3");

}  // namespace

std::shared_ptr<const FFmpegStreamIndex> FFmpegStreamIndex::count(const std::filesystem::path& path) {
    // Relaxed order is enough for a tally that guards no other data.
    countingPasses_.fetch_add(1, std::memory_order_relaxed);
    // The constructor is private, out of reach of make_shared.
    std::shared_ptr<FFmpegStreamIndex> index(new FFmpegStreamIndex());
    FFmpegDecoding decoding(path);
    const auto& parameters = decoding.parameters();
    // The container's claims stand only until the first decoded frame replaces them.
    double rate = parameters.sample_rate;
    int channels = parameters.ch_layout.nb_channels;
    int64_t length = 0;
    auto& points = index->points_;
    bool firstPacket = true;
    decoding.setPacketObserver([&](const AVPacket& packet) {
        const bool placed = packet.dts != AV_NOPTS_VALUE && packet.pos >= 0;
        // The first packet goes to `start_`, never into `points_`. If it lacks a timestamp or
        // position, `start_` stays empty and `pointBefore` may return null.
        if (std::exchange(firstPacket, false)) {
            if (placed) index->start_ = SeekPoint{0, packet.dts, packet.pos, true};
            return;
        }
        // With 1024 samples a packet, points fall at 16384, 32768 and so on; a packet unfit to
        // start from puts the point off to a later one.
        if (length - (points.empty() ? 0 : points.back().frame) < kSeekPointSpacing) return;
        const bool startsAFrame = (packet.flags & AV_PKT_FLAG_KEY) && !(packet.flags & AV_PKT_FLAG_DISCARD);
        if (startsAFrame && placed) points.push_back({length, packet.dts, packet.pos, false});
    });
    bool first = true;
    while (const AVFrame* frame = decoding.next()) {
        if (first) {
            rate = frame->sample_rate, channels = frame->ch_layout.nb_channels, first = false;
        } else if (frame->sample_rate != rate || frame->ch_layout.nb_channels != channels) {
            throw AVAudioFileError::about(path, kAudioFileUnsupportedDataFormatError,
                                          "cannot be read: its stream changes rate or channel count midway");
        }
        length += frame->nb_samples;
    }
    if (rate < 1 || channels < 1 || channels > 64)
        throw AVAudioFileError::about(path, kAudioFileInvalidFileError, "cannot be read: its decoded audio has no format");
    auto& format = index->format_;
    format.mSampleRate = rate;
    format.mFormatID = parameters.codec_id == AV_CODEC_ID_AAC ? kAudioFormatMPEG4AAC : kAudioFormatMPEGLayer3;
    format.mFramesPerPacket = parameters.frame_size > 0 ? UInt32(parameters.frame_size)
                                                        : (parameters.codec_id == AV_CODEC_ID_AAC ? 1024u : 1152u);
    format.mChannelsPerFrame = UInt32(channels);
    index->length_ = length;
    points.shrink_to_fit();
    return index;
}

// Both prerolls must hold. For frame 50000 with points at 16384, 32768 and 49152, the last gives
// `targetBytes`, and the search starts from 32768, the latest at or before 41808. If that lies
// less than 2048 bytes ahead of `targetBytes`, as at low bit rates, 16384 is tried next, and then
// the stream's start.
const FFmpegStreamIndex::SeekPoint* FFmpegStreamIndex::pointBefore(int64_t frame) const {
    auto after = [&](int64_t f) {
        return std::upper_bound(points_.begin(), points_.end(), f, [](int64_t v, const SeekPoint& p) { return v < p.frame; });
    };
    // The target's packet starts no earlier than the last point at or before it.
    const auto atOrBefore = after(frame);
    if (atOrBefore == points_.begin()) return start_ ? &*start_ : nullptr;
    const int64_t targetBytes = std::prev(atOrBefore)->bytePosition;
    for (auto point = after(frame - kPrerollFrames); point != points_.begin();) {
        --point;
        if (point->bytePosition <= targetBytes - kPrerollBytes) return &*point;
    }
    return start_ ? &*start_ : nullptr;
}
