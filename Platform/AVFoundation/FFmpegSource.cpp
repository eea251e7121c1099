/*
 * Serves interleaved doubles from any frame of a compressed file. Each decoded frame is converted
 * whole into `pending_`; `read` takes what it is asked for and leaves the rest there for the next
 * call. `position_` is the frame the next read starts at, so `pending_` must be dropped whenever
 * the decoder is moved. `seek` restarts the decoder at a point from the index where that helps,
 * then reads and throws away the frames up to its target.
 */
#include "FFmpegSource.h"

#include "AVAudioFileError.h"
#include "FFmpegDecoding.h"
#include "FFmpegStreamIndexCache.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cstring>

namespace {

// Channel c of a decoded frame into interleaved doubles in -1 ... 1: one loop per channel and sample type.
template <typename Sample>
void copyChannel(const AVFrame& frame, bool planar, int channel, int channels, double scale, double offset, double* out) {
    // Planar formats have one array per channel, packed ones a single array with the channels
    // alternating. `extended_data` also reaches channels beyond the eight pointers `data` has room
    // for.
    const auto* data = reinterpret_cast<const Sample*>(frame.extended_data[planar ? channel : 0]);
    const int step = planar ? 1 : channels;
    if (!planar) data += channel;
    // For packed stereo, channel 1 of frame 2 is read from sample 1 + 2 * 2 = 5 of the array and
    // lands in out[5]. An unsigned 8-bit 192 gives (192 - 128) / 128 = 0.5.
    for (int i = 0; i < frame.nb_samples; ++i) out[std::size_t(i) * channels + channel] = (double(data[i * step]) - offset) * scale;
}

void copyFrame(const AVFrame& frame, double* out) {
    const auto format = AVSampleFormat(frame.format);
    const bool planar = av_sample_fmt_is_planar(format);
    const int channels = frame.ch_layout.nb_channels;
    for (int c = 0; c < channels; ++c) {
        switch (av_get_packed_sample_fmt(format)) {
            case AV_SAMPLE_FMT_U8: copyChannel<uint8_t>(frame, planar, c, channels, 1 / 128.0, 128, out); break;
            case AV_SAMPLE_FMT_S16: copyChannel<int16_t>(frame, planar, c, channels, 1 / 32768.0, 0, out); break;
            case AV_SAMPLE_FMT_S32: copyChannel<int32_t>(frame, planar, c, channels, 1 / 2147483648.0, 0, out); break;
            case AV_SAMPLE_FMT_FLT: copyChannel<float>(frame, planar, c, channels, 1, 0, out); break;
            case AV_SAMPLE_FMT_DBL: copyChannel<double>(frame, planar, c, channels, 1, 0, out); break;
            default: break;
        }
    }
}

}  // namespace

// `format_` and `length_` are read from `index_`, so it must stay declared before them.
FFmpegSource::FFmpegSource(const std::filesystem::path& path)
    : path_(path), index_(FFmpegStreamIndexCache::indexOf(path)), format_(index_->format()), length_(index_->length()) {
    decoding_ = std::make_unique<FFmpegDecoding>(path_);
}

// Defined here because the header only declares FFmpegDecoding, and unique_ptr needs the whole
// type to delete it.
FFmpegSource::~FFmpegSource() = default;

bool FFmpegSource::decodeNext(std::vector<double>& out) {
    const AVFrame* frame = decoding_->next();
    if (!frame) return false;
    const int channels = frame->ch_layout.nb_channels;
    // `read` steps through `pending_` by the channel count of `format_`; a frame with another
    // count would mix up the channels.
    if (channels != int(format_.mChannelsPerFrame) || frame->sample_rate != format_.mSampleRate)
        throw AVAudioFileError::about(path_, kAudioFileInvalidFileError, "cannot be read: it changed since it was opened");
    out.resize(std::size_t(frame->nb_samples) * std::size_t(channels));
    copyFrame(*frame, out.data());
    return true;
}

AVAudioFrameCount FFmpegSource::read(double* out, AVAudioFrameCount frames) {
    const std::size_t channels = format_.mChannelsPerFrame;
    // A read never passes the end: with 1000 frames in all and 900 read, asking for 512 gives 100,
    // and asking at the end gives 0.
    frames = AVAudioFrameCount(std::min<AVAudioFramePosition>(frames, length_ - position_));
    AVAudioFrameCount done = 0;
    while (done < frames) {
        if (pendingAt_ >= pending_.size()) {
            pendingAt_ = 0;
            if (!decodeNext(pending_)) {
                // At the stream's end `decodeNext` leaves the old samples in place, and with
                // `pendingAt_` back at 0 a later read would give them again.
                pending_.clear();
                break;
            }
            // Back to the test, as a decoded frame may hold no samples.
            continue;
        }
        const std::size_t n = std::min<std::size_t>(frames - done, (pending_.size() - pendingAt_) / channels);
        std::memcpy(out + std::size_t(done) * channels, pending_.data() + pendingAt_, n * channels * sizeof(double));
        pendingAt_ += n * channels;
        done += AVAudioFrameCount(n);
    }
    position_ += done;
    if (done < frames)
        throw AVAudioFileError::about(path_, kAudioFileInvalidFileError, "ended before the frames it held when opened");
    return done;
}

void FFmpegSource::seek(AVAudioFramePosition frame) {
    frame = std::clamp<AVAudioFramePosition>(frame, 0, length_);
    // From position 100000 to frame 110000, a point must lie at or before 101808 to leave the
    // preroll: one at 101000 is worth a restart, one at 99000 is not, since decoding on is
    // shorter.
    const auto* point = frame == position_ ? nullptr : index_->pointBefore(frame);
    // Decoding on from here is the shorter way, unless the frame lies behind or a seek point lies ahead.
    if (frame < position_ || (point && point->frame > position_)) restartFrom(point);
    // Reading on moves `position_` to the target in blocks: 10000 frames go as 4096, 4096 and
    // 1808.
    std::vector<double> skipped(4096 * std::size_t(format_.mChannelsPerFrame));
    while (position_ < frame) read(skipped.data(), AVAudioFrameCount(std::min<AVAudioFramePosition>(4096, frame - position_)));
}

void FFmpegSource::restartFrom(const FFmpegStreamIndex::SeekPoint* point) {
    pending_.clear();
    pendingAt_ = 0;
    if (point && decoding_->seek(point->timestamp, point->bytePosition, point->streamStart)) {
        position_ = point->frame;
        return;
    }
    // No point, or the demuxer could not land on it: from a fresh opening, as the counting pass went.
    decoding_ = std::make_unique<FFmpegDecoding>(path_);
    position_ = 0;
}
