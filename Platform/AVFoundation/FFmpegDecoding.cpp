/*
 * Decodes one audio stream through FFmpeg's send and receive calls. next asks the decoder for a
 * frame and, whenever it wants more input, calls feed, which takes the packet held by seek or
 * reads another. seek installs a new decoder and leaves the packet it landed on in packet_, so
 * decoding resumes there. One packet and one frame are reused throughout.
 */
#include "FFmpegDecoding.h"

#include "AVAudioFileError.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstring>

namespace {

bool isReadableSampleFormat(int format) {
    // Planar formats are mapped to their packed counterparts first, so both layouts pass: planar
    // float counts as float.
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

FFmpegDecoding::FFmpegDecoding(const std::filesystem::path& path) : path_(path), input_(path) {
    try {
        packet_ = av_packet_alloc();
        frame_ = av_frame_alloc();
        if (!packet_ || !frame_) fail(kAudioFileUnspecifiedError, "out of memory");
        openDecoder();
    } catch (...) {
        release();  // no destructor runs for a constructor that throws
        throw;
    }
}

void FFmpegDecoding::openDecoder() {
    // Does nothing on the first call, when codec_ is null; after a seek it discards the old
    // decoder with all it held.
    avcodec_free_context(&codec_);
    const AVStream* stream = input_.audioStream();
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!decoder) fail(kAudioFileUnsupportedDataFormatError, "no decoder for its audio");
    codec_ = avcodec_alloc_context3(decoder);
    if (!codec_) fail(kAudioFileUnspecifiedError, "out of memory");
    if (const int r = avcodec_parameters_to_context(codec_, stream->codecpar); r < 0) fail(kAudioFileInvalidFileError, r);
    // The decoder needs the unit of packet times to correct a frame's timestamp when it drops
    // priming samples.
    codec_->pkt_timebase = stream->time_base;
    if (const int r = avcodec_open2(codec_, decoder, nullptr); r < 0) fail(kAudioFileInvalidFileError, r);
}

FFmpegDecoding::~FFmpegDecoding() { release(); }

void FFmpegDecoding::release() {
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&codec_);
}

const AVCodecParameters& FFmpegDecoding::parameters() const { return *input_.audioStream()->codecpar; }

const AVFrame* FFmpegDecoding::next() {
    for (;;) {
        const int received = avcodec_receive_frame(codec_, frame_);
        if (received == 0) {
            // Checked on each frame, not once, because a stream can change its format midway.
            if (!isReadableSampleFormat(frame_->format) || frame_->ch_layout.nb_channels < 1 || frame_->nb_samples < 0)
                fail(kAudioFileUnsupportedDataFormatError, "its decoder gives samples of an unknown kind");
            // Relaxed order is enough: the counter is a plain total and no other data depends on
            // it.
            framesDecoded_.fetch_add(uint64_t(frame_->nb_samples), std::memory_order_relaxed);
            // The frame stays owned by this object and is overwritten by the following call, so
            // callers must copy what they keep.
            return frame_;
        }
        if (received == AVERROR_EOF) return nullptr;
        // EAGAIN only means that the decoder needs another packet; other errors end the decoding.
        if (received != AVERROR(EAGAIN)) fail(kAudioFileInvalidFileError, received);
        feed();
    }
}

bool FFmpegDecoding::readPacket() {
    for (;;) {
        const int read = av_read_frame(input_.context(), packet_);
        if (read == AVERROR_EOF) return false;
        if (read < 0) fail(kAudioFileInvalidFileError, read);
        if (packet_->stream_index == input_.audioStreamIndex()) return true;
        // A packet of another stream must give up its data before packet_ is filled again.
        av_packet_unref(packet_);
    }
}

void FFmpegDecoding::feed() {
    if (!packetHeld_ && !readPacket()) {
        // A null packet starts draining: the decoder gives out the frames it still holds, then
        // reports the end, which next turns into nullptr.
        avcodec_send_packet(codec_, nullptr);
        return;
    }
    packetHeld_ = false;
    if (observer_) observer_(*packet_);
    const int sent = avcodec_send_packet(codec_, packet_);
    // Released before the result is checked, so a failed send leaves no data in packet_. The
    // decoder holds its own reference to what it accepted.
    av_packet_unref(packet_);
    if (sent < 0) fail(kAudioFileInvalidFileError, sent);
}

bool FFmpegDecoding::seek(int64_t timestamp, int64_t bytePosition, bool streamStart) {
    if (packetHeld_) av_packet_unref(packet_);
    packetHeld_ = false;
    AVFormatContext* context = input_.context();
    const bool byBytes = !(context->iformat->flags & AVFMT_NO_BYTE_SEEK);
    // A byte seek is used wherever the demuxer allows it. The timestamp seek may land earlier than
    // asked, which the comparison below catches.
    const int sought = byBytes ? av_seek_frame(context, input_.audioStreamIndex(), bytePosition, AVSEEK_FLAG_BYTE)
                               : av_seek_frame(context, input_.audioStreamIndex(), timestamp, AVSEEK_FLAG_BACKWARD);
    try {
        // A decoder of its own, not a flushed one (flushing does not set all of a decoder's state back): from the
        // stream's first packet it then gives what the first decoding gave.
        openDecoder();
        if (sought < 0 || !readPacket()) return false;
    } catch (const AVAudioFileError&) {
        return false;
    }
    // Only an exact match counts, because frames from a neighbouring packet would be placed at the
    // wrong time. The timestamp compared is the decoding time, not the presentation time.
    if (byBytes ? packet_->pos != bytePosition : packet_->dts != timestamp) {
        av_packet_unref(packet_);
        return false;
    }
    // The demuxer takes a packet it has no time for after a byte seek for the stream's first, and asks the decoder to
    // drop the encoder's priming from it: that is for the first alone.
    std::size_t size = 0;
    uint8_t* skip = av_packet_get_side_data(packet_, AV_PKT_DATA_SKIP_SAMPLES, &size);
    // The first four bytes hold the number of samples to skip at the start; the count to drop at
    // the end stays as it is.
    if (!streamStart && skip && size >= 4) std::memset(skip, 0, 4);
    packetHeld_ = true;
    return true;
}

void FFmpegDecoding::fail(OSStatus code, int error) const {
    fail(code, "its audio stream is damaged (" + FFmpegInput::errorText(error) + ")");
}

void FFmpegDecoding::fail(OSStatus code, const std::string& why) const {
    throw AVAudioFileError::about(path_, code, "cannot be read: " + why);
}
