/*
 * Turns interleaved double samples into an AAC file through FFmpeg. The constructor opens the
 * encoder, the muxer and the file and writes the header; write() gathers samples in frame_ and
 * hands full frames to encode(); finish() sends the rest, drains the encoder and writes the
 * trailer. frame_ and packet_ are reused throughout, and filled_ and nextPts_ carry the position
 * from one write() to the next. Errors go through fail(), whose failed_ flag makes the destructor
 * delete the file instead of completing it.
 */
#include "AACFileSink.h"

#include "AVAudioFileError.h"
#include "FFmpegInput.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <mutex>

namespace {

// Guards the name, which the constructor reads and setEncoderNameForTesting() replaces, possibly
// on different threads.
std::mutex encoderNameMutex;
std::string& encoderName() {
    static std::string name = "aac";
    return name;
}

}  // namespace

void AACFileSink::setEncoderNameForTesting(std::string name) {
    std::lock_guard lock(encoderNameMutex);
    encoderName() = std::move(name);
}

void AACFileSink::fail(OSStatus code, const std::string& why) {
    // Set before throwing, so that later calls are refused and the destructor does not try to
    // finish a broken file.
    failed_ = true;
    throw AVAudioFileError::about(path_, code, why);
}

AACFileSink::AACFileSink(const std::filesystem::path& path, const AudioFileWriteFormat& format) : path_(path) {
    FFmpegInput::configureLibrary();
    const auto& d = format.description;
    const AVCodec* encoder;
    {
        std::lock_guard lock(encoderNameMutex);
        encoder = avcodec_find_encoder_by_name(encoderName().c_str());
    }
    // A destructor does not run for an object whose constructor threw, so the catch block below
    // has to free the partly built state.
    try {
        // The id is checked as well as the pointer, because a name can find an encoder for another
        // codec.
        if (!encoder || encoder->id != AV_CODEC_ID_AAC)
            fail(kAudioFileUnsupportedDataFormatError, "cannot be created: AAC encoder not available");
        codec_ = avcodec_alloc_context3(encoder);
        frame_ = av_frame_alloc();
        packet_ = av_packet_alloc();
        if (!codec_ || !frame_ || !packet_) fail(kAudioFileUnspecifiedError, "cannot be created: out of memory");
        codec_->sample_fmt = AV_SAMPLE_FMT_FLTP;
        codec_->sample_rate = int(d.mSampleRate);
        av_channel_layout_default(&codec_->ch_layout, int(d.mChannelsPerFrame));
        codec_->bit_rate = format.bitRate;
        codec_->profile = FF_PROFILE_AAC_LOW;
        codec_->time_base = AVRational{1, codec_->sample_rate};

        if (avformat_alloc_output_context2(&output_, nullptr, "ipod", nullptr) < 0 || !output_)
            fail(kAudioFileUnsupportedFileTypeError, "cannot be created: M4A files cannot be written here");
        // The codec flag must be set before avcodec_open2(), which then puts the AAC configuration
        // in extradata for the container's header instead of in the packets.
        if (output_->oformat->flags & AVFMT_GLOBALHEADER) codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (const int r = avcodec_open2(codec_, encoder, nullptr); r < 0)
            fail(kAudioFileUnsupportedDataFormatError, "cannot be created: the AAC encoder refuses its format (" +
                                                           FFmpegInput::errorText(r) + ")");
        AVStream* stream = avformat_new_stream(output_, nullptr);
        if (!stream) fail(kAudioFileUnspecifiedError, "cannot be created: out of memory");
        // Copied only after the encoder is open, since opening it fills in the extradata that the
        // muxer needs.
        avcodec_parameters_from_context(stream->codecpar, codec_);
        stream->time_base = codec_->time_base;

        AVDictionary* options = nullptr;
        av_dict_set(&options, "protocol_whitelist", "file", 0);
        // The explicit "file:" prefix keeps a path with a colon in it from being parsed as another
        // protocol.
        const std::string url = "file:" + std::filesystem::absolute(path_).string();
        const int opened = avio_open2(&output_->pb, url.c_str(), AVIO_FLAG_WRITE, nullptr, &options);
        av_dict_free(&options);
        if (opened < 0) fail(kAudioFilePermissionsError, "cannot be created: " + FFmpegInput::errorText(opened));
        if (const int r = avformat_write_header(output_, nullptr); r < 0)
            fail(kAudioFilePermissionsError, "cannot be created: " + FFmpegInput::errorText(r));
        headerWritten_ = true;

        // frame_size is known only once the encoder is open, and av_frame_get_buffer() needs
        // format, sample count and layout to size the planes.
        frame_->format = codec_->sample_fmt;
        frame_->nb_samples = codec_->frame_size;
        av_channel_layout_copy(&frame_->ch_layout, &codec_->ch_layout);
        frame_->sample_rate = codec_->sample_rate;
        if (av_frame_get_buffer(frame_, 0) < 0) fail(kAudioFileUnspecifiedError, "cannot be created: out of memory");
    } catch (...) {
        // Read before release() clears output_. Without an open file nothing was created here, and
        // whatever lies at path_ is left alone.
        const bool created = output_ && output_->pb;
        release();
        std::error_code ignored;
        if (created) std::filesystem::remove(path_, ignored);
        throw;
    }
}

AACFileSink::~AACFileSink() {
    if (!finished_ && !failed_) {
        // Completes a file whose owner never called finish(); the error is swallowed because a
        // destructor must not throw.
        try {
            finish();
        } catch (const AVAudioFileError&) {
        }
    }
    // Still unfinished means that an earlier call or the finish() above failed. The file is closed
    // before it is removed.
    if (!finished_) {
        release();
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);  // an incomplete MP4 file is no file at all
    }
    release();
}

// Can be called repeatedly, as after finish() and again in the destructor, because each pointer is
// null once freed. The file is closed first: avformat_free_context() does not close pb.
void AACFileSink::release() {
    if (output_) {
        if (output_->pb) avio_closep(&output_->pb);
        avformat_free_context(output_);
        output_ = nullptr;
    }
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    avcodec_free_context(&codec_);
}

void AACFileSink::encode(const AVFrame* frame) {
    if (const int sent = avcodec_send_frame(codec_, frame); sent < 0)
        fail(kAudioFileUnspecifiedError, "could not be encoded: " + FFmpegInput::errorText(sent));
    // One frame may yield no packet or several, so packets are taken until the encoder wants input
    // (EAGAIN) or is drained (EOF).
    for (;;) {
        const int received = avcodec_receive_packet(codec_, packet_);
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return;
        if (received < 0) fail(kAudioFileUnspecifiedError, "could not be encoded: " + FFmpegInput::errorText(received));
        packet_->stream_index = 0;
        // The muxer may have changed the stream's time base while writing the header, so
        // timestamps are converted from the encoder's to the one now in the stream.
        av_packet_rescale_ts(packet_, codec_->time_base, output_->streams[0]->time_base);
        const int wrote = av_interleaved_write_frame(output_, packet_);
        if (wrote < 0) fail(kAudioFilePermissionsError, "could not be written: " + FFmpegInput::errorText(wrote));
    }
}

void AACFileSink::write(const double* in, AVAudioFrameCount frames) {
    // Must precede the next line, since finish() has freed codec_.
    if (finished_ || failed_) fail(kAudioFileNotOpenError, "was closed and cannot be written");
    const int channels = codec_->ch_layout.nb_channels;
    AVAudioFrameCount done = 0;
    while (done < frames) {
        // The encoder may still hold a reference to the last frame's buffer; writing into it
        // directly could change samples not yet encoded.
        if (av_frame_make_writable(frame_) < 0) fail(kAudioFileUnspecifiedError, "could not be encoded: out of memory");
        // With a frame size of 1024, a first write of 3000 frames takes 1024, 1024 and 952. The
        // 952 stay in frame_, and a next write of 100 fills it with 72 and starts the following
        // frame with 28.
        const int n = int(std::min<AVAudioFrameCount>(frames - done, AVAudioFrameCount(codec_->frame_size - filled_)));
        for (int c = 0; c < channels; ++c) {
            float* plane = reinterpret_cast<float*>(frame_->extended_data[c]) + filled_;
            // Interleaved input becomes one plane per channel: in stereo, frame 1024 of channel 1
            // comes from in[2049].
            for (int i = 0; i < n; ++i) plane[i] = float(in[(std::size_t(done) + i) * channels + c]);
        }
        filled_ += n;
        done += AVAudioFrameCount(n);
        if (filled_ == codec_->frame_size) {
            frame_->nb_samples = filled_;
            frame_->pts = nextPts_;
            encode(frame_);
            nextPts_ += filled_;
            filled_ = 0;
        }
    }
}

void AACFileSink::finish() {
    if (finished_) return;
    if (failed_) fail(kAudioFileNotOpenError, "could not be completed after an earlier failure");
    // The short last frame has to go in before the drain, after which the encoder accepts no more
    // frames.
    if (filled_ > 0) {
        frame_->nb_samples = filled_;
        frame_->pts = nextPts_;
        encode(frame_);
        nextPts_ += filled_;
        filled_ = 0;
    }
    encode(nullptr);
    // The trailer needs the file still open, and closing is checked too because it flushes
    // buffered bytes. Only when both succeed is finished_ set, which keeps the destructor from
    // deleting the file.
    if (const int r = av_write_trailer(output_); r < 0) fail(kAudioFilePermissionsError, "could not be completed: " + FFmpegInput::errorText(r));
    if (const int r = avio_closep(&output_->pb); r < 0) fail(kAudioFilePermissionsError, "could not be completed: " + FFmpegInput::errorText(r));
    finished_ = true;
    release();
}
