/*
 * Moves compressed audio packets from a demuxer straight into a new MP4-family file, with no
 * decoder in between. The source is opened first, then the writer is set up in the order
 * libavformat needs: stream parameters before the header, the header before packets, the trailer
 * after them. The cut's seconds become ticks of the source stream's time base, and packets of the
 * audio stream are tested against those. A failure leaves by an exception, and the Output object
 * then cleans up the destination.
 */
#include "FFmpegRemuxer.h"

#include "AVAudioFileError.h"
#include "FFmpegInput.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cmath>
#include <limits>

namespace {

// The output file, closed and (unless completed) removed on every way out.
struct Output {
    std::filesystem::path path;
    AVFormatContext* context = nullptr;
    bool completed = false;
    // avformat_free_context does not close a file opened by avio_open2, so that comes first; the
    // removal follows once the file is no longer open. After a successful copy `pb` is already
    // null and only the context is freed.
    ~Output() {
        if (context) {
            if (context->pb) avio_closep(&context->pb);
            avformat_free_context(context);
        }
        if (!completed) {
            // The error_code overload does not throw for a file that is missing or cannot be
            // removed, as this may run while another exception unwinds.
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
        }
    }
};

}  // namespace

void FFmpegRemuxer::remux(const std::filesystem::path& source, const std::filesystem::path& destination,
                          double startSeconds, double endSeconds) {
    // Opened before Output exists: a source that cannot be read throws here and leaves the
    // destination untouched.
    FFmpegInput input(source);
    Output output{destination};
    auto fail = [&](const std::string& why, int code) {
        throw AVAudioFileError::about(destination, kAudioFilePermissionsError,
                                      "cannot be written: " + why + " (" + FFmpegInput::errorText(code) + ")");
    };
    const AVStream* in = input.audioStream();
    if (const int r = avformat_alloc_output_context2(&output.context, nullptr, "ipod", nullptr); r < 0) fail("no M4A writer", r);
    AVStream* out = avformat_new_stream(output.context, nullptr);
    if (!out) fail("out of memory", AVERROR(ENOMEM));
    if (const int r = avcodec_parameters_copy(out->codecpar, in->codecpar); r < 0) fail("its audio cannot be copied", r);
    // Zero lets the muxer pick its own tag; the source container's tag may not be valid in this
    // one.
    out->codecpar->codec_tag = 0;
    // Only a hint: avformat_write_header may choose another time base, hence the rescaling of each
    // packet below.
    out->time_base = in->time_base;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const std::string url = "file:" + std::filesystem::absolute(destination).string();
    const int opened = avio_open2(&output.context->pb, url.c_str(), AVIO_FLAG_WRITE, nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) fail("it cannot be created", opened);
    if (const int r = avformat_write_header(output.context, nullptr); r < 0) fail("its audio does not fit an M4A file", r);

    const double unit = av_q2d(in->time_base);
    // Rounding outwards keeps packets at the edges. With a time base of 1/44100, a start of
    // 1.00001 s is 44100.44 ticks and becomes 44100, an end of 2.00001 s is 88200.88 and becomes
    // 88201.
    const auto start = int64_t(std::floor(startSeconds / unit));
    const auto end = std::isfinite(endSeconds) ? int64_t(std::ceil(endSeconds / unit)) : std::numeric_limits<int64_t>::max();
    AVPacket* packet = av_packet_alloc();
    if (!packet) fail("out of memory", AVERROR(ENOMEM));
    bool first = true;
    // Set by the first packet kept and taken off all that follow: if that one is at 44032, it is
    // written at 0 and one at 45056 at 1024.
    int64_t shift = 0;
    int result = 0;
    while ((result = av_read_frame(input.context(), packet)) >= 0) {
        const bool ours = packet->stream_index == input.audioStreamIndex();
        const int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        // From the start on, the priming packets before time 0 belong to the copy too.
        const bool overlaps = pts == AV_NOPTS_VALUE ||
                              ((startSeconds <= 0 || pts + std::max<int64_t>(packet->duration, 1) > start) && pts < end);
        if (ours && overlaps) {
            // From the file's start the timestamps stay (a negative first one marks the priming to skip);
            // a later cut starts at zero.
            if (first && pts != AV_NOPTS_VALUE && pts > 0) shift = pts;
            first = false;
            if (packet->pts != AV_NOPTS_VALUE) packet->pts -= shift;
            if (packet->dts != AV_NOPTS_VALUE) packet->dts -= shift;
            packet->stream_index = 0;
            // The byte position belonged to the source file.
            packet->pos = -1;
            av_packet_rescale_ts(packet, in->time_base, out->time_base);
            if (const int r = av_interleaved_write_frame(output.context, packet); r < 0) {
                av_packet_free(&packet);
                fail("a packet cannot be written", r);
            }
        }
        // Needed for packets passed over; a written one has already given up its data, and
        // unreferencing it again does nothing.
        av_packet_unref(packet);
        // `pts` was taken before the shift, so it still compares with `end`. Leaving here keeps
        // `result` at 0 or above, which the check below takes as success.
        if (ours && pts != AV_NOPTS_VALUE && pts >= end) break;
    }
    av_packet_free(&packet);
    if (result < 0 && result != AVERROR_EOF) fail("its source is damaged", result);
    if (const int r = av_write_trailer(output.context); r < 0) fail("it cannot be completed", r);
    // Closed here rather than left to the destructor, because buffered data may fail to reach the
    // disk only now; `completed` must wait for that.
    if (const int r = avio_closep(&output.context->pb); r < 0) fail("it cannot be completed", r);
    output.completed = true;
}
