#include "FFmpegSource.h"

#include "AVAudioFileError.h"
#include "FFmpegInput.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cstring>

namespace {

constexpr UInt32 kAudioFormatMPEGLayer3 = fourCharCode(".mp3");

// Channel c of a decoded frame into interleaved doubles in -1 ... 1: one loop per channel and sample type.
template <typename Sample>
void copyChannel(const AVFrame& frame, bool planar, int channel, int channels, double scale, double offset, double* out) {
    const auto* data = reinterpret_cast<const Sample*>(frame.extended_data[planar ? channel : 0]);
    const int step = planar ? 1 : channels;
    if (!planar) data += channel;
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

bool isReadableSampleFormat(int format) {
    switch (av_get_packed_sample_fmt(AVSampleFormat(format))) {
        case AV_SAMPLE_FMT_U8:
        case AV_SAMPLE_FMT_S16:
        case AV_SAMPLE_FMT_S32:
        case AV_SAMPLE_FMT_FLT:
        case AV_SAMPLE_FMT_DBL: return true;
        default: return false;
    }
}

}  // namespace

// One pass of decoding from the start of the stream.
class FFmpegSource::Decoding {
public:
    explicit Decoding(const std::filesystem::path& path) : path_(path), input_(path) {
        try {
            const AVStream* stream = input_.audioStream();
            const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
            if (!decoder) fail(kAudioFileUnsupportedDataFormatError, "no decoder for its audio");
            codec_ = avcodec_alloc_context3(decoder);
            packet_ = av_packet_alloc();
            frame_ = av_frame_alloc();
            if (!codec_ || !packet_ || !frame_) fail(kAudioFileUnspecifiedError, "out of memory");
            if (const int r = avcodec_parameters_to_context(codec_, stream->codecpar); r < 0) fail(kAudioFileInvalidFileError, r);
            codec_->pkt_timebase = stream->time_base;
            if (const int r = avcodec_open2(codec_, decoder, nullptr); r < 0) fail(kAudioFileInvalidFileError, r);
        } catch (...) {
            release();  // no destructor runs for a constructor that throws
            throw;
        }
    }
    ~Decoding() { release(); }

    const AVCodecParameters& parameters() const { return *input_.audioStream()->codecpar; }

    // The next decoded frame; none at the end of the stream. A damaged stream throws.
    const AVFrame* next() {
        for (;;) {
            const int received = avcodec_receive_frame(codec_, frame_);
            if (received == 0) {
                if (!isReadableSampleFormat(frame_->format) || frame_->ch_layout.nb_channels < 1 || frame_->nb_samples < 0)
                    fail(kAudioFileUnsupportedDataFormatError, "its decoder gives samples of an unknown kind");
                return frame_;
            }
            if (received == AVERROR_EOF) return nullptr;
            if (received != AVERROR(EAGAIN)) fail(kAudioFileInvalidFileError, received);
            feed();
        }
    }

private:
    void release() {
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        avcodec_free_context(&codec_);
    }
    // Hands the decoder the stream's next packet, or the end of the stream.
    void feed() {
        for (;;) {
            const int read = av_read_frame(input_.context(), packet_);
            if (read == AVERROR_EOF) {
                avcodec_send_packet(codec_, nullptr);
                return;
            }
            if (read < 0) fail(kAudioFileInvalidFileError, read);
            if (packet_->stream_index != input_.audioStreamIndex()) {
                av_packet_unref(packet_);
                continue;
            }
            const int sent = avcodec_send_packet(codec_, packet_);
            av_packet_unref(packet_);
            if (sent < 0) fail(kAudioFileInvalidFileError, sent);
            return;
        }
    }
    [[noreturn]] void fail(OSStatus code, int error) const {
        fail(code, "its audio stream is damaged (" + FFmpegInput::errorText(error) + ")");
    }
    [[noreturn]] void fail(OSStatus code, const std::string& why) const {
        throw AVAudioFileError::about(path_, code, "cannot be read: " + why);
    }

    std::filesystem::path path_;
    FFmpegInput input_;
    AVCodecContext* codec_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
};

FFmpegSource::~FFmpegSource() = default;

FFmpegSource::FFmpegSource(const std::filesystem::path& path) : path_(path) {
    // The counting pass: every frame decoded once, none kept.
    auto counting = std::make_unique<Decoding>(path_);
    const auto& parameters = counting->parameters();
    double rate = parameters.sample_rate;
    int channels = parameters.ch_layout.nb_channels;
    bool first = true;
    while (const AVFrame* frame = counting->next()) {
        if (first) {
            rate = frame->sample_rate, channels = frame->ch_layout.nb_channels, first = false;
        } else if (frame->sample_rate != rate || frame->ch_layout.nb_channels != channels) {
            throw AVAudioFileError::about(path_, kAudioFileUnsupportedDataFormatError,
                                          "cannot be read: its stream changes rate or channel count midway");
        }
        length_ += frame->nb_samples;
    }
    if (rate < 1 || channels < 1 || channels > 64)
        throw AVAudioFileError::about(path_, kAudioFileInvalidFileError, "cannot be read: its decoded audio has no format");
    format_.mSampleRate = rate;
    format_.mFormatID = parameters.codec_id == AV_CODEC_ID_AAC ? kAudioFormatMPEG4AAC : kAudioFormatMPEGLayer3;
    format_.mFramesPerPacket = parameters.frame_size > 0 ? UInt32(parameters.frame_size)
                                                         : (parameters.codec_id == AV_CODEC_ID_AAC ? 1024u : 1152u);
    format_.mChannelsPerFrame = UInt32(channels);
    decoding_ = std::make_unique<Decoding>(path_);
}

bool FFmpegSource::decodeNext(std::vector<double>& out) {
    const AVFrame* frame = decoding_->next();
    if (!frame) return false;
    const int channels = frame->ch_layout.nb_channels;
    if (channels != int(format_.mChannelsPerFrame) || frame->sample_rate != format_.mSampleRate)
        throw AVAudioFileError::about(path_, kAudioFileInvalidFileError, "cannot be read: it changed since it was opened");
    out.resize(std::size_t(frame->nb_samples) * std::size_t(channels));
    copyFrame(*frame, out.data());
    return true;
}

AVAudioFrameCount FFmpegSource::read(double* out, AVAudioFrameCount frames) {
    const std::size_t channels = format_.mChannelsPerFrame;
    frames = AVAudioFrameCount(std::min<AVAudioFramePosition>(frames, length_ - position_));
    AVAudioFrameCount done = 0;
    while (done < frames) {
        if (pendingAt_ >= pending_.size()) {
            pendingAt_ = 0;
            if (!decodeNext(pending_)) {
                pending_.clear();
                break;
            }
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
    if (frame < position_) {
        decoding_ = std::make_unique<Decoding>(path_);
        pending_.clear();
        pendingAt_ = 0;
        position_ = 0;
    }
    std::vector<double> skipped(4096 * std::size_t(format_.mChannelsPerFrame));
    while (position_ < frame) read(skipped.data(), AVAudioFrameCount(std::min<AVAudioFramePosition>(4096, frame - position_)));
}
