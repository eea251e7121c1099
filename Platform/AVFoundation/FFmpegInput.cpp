/*
 * Opens a media file with FFmpeg under restricted settings and selects one audio stream. The
 * constructor does all the checking, so a finished object has an open context and an AAC or MP3
 * stream whose channel count and sample rate are within the limits. A failed check closes the
 * context and throws an error for the path.
 */
#include "FFmpegInput.h"

#include "AVAudioFileError.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

#include <mutex>

namespace {

// The demuxers that may take a file: MP4/MOV (M4A, MP4, M4V, MOV), raw AAC in ADTS frames, MP3.
constexpr const char* kDemuxers = "mov,mp4,m4a,3gp,3g2,mj2,aac,mp3";
// Reading the stream information may open decoders too, so the list applies as early as that.
constexpr const char* kDecoders = "aac,mp3float,mp3";
constexpr int kMaxSampleRate = 384000;
// No single allocation the library makes for a file may exceed this (index tables of hours of audio
// take a few megabytes).
constexpr std::size_t kMaxAllocation = std::size_t(256) << 20;

}  // namespace

void FFmpegInput::configureLibrary() {
    // Both settings hold for the whole process, so they are made once, even when several threads
    // open files together.
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_QUIET);
        av_max_alloc(kMaxAllocation);
    });
}

std::string FFmpegInput::errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

FFmpegInput::FFmpegInput(const std::filesystem::path& path) : path_(path) {
    configureLibrary();
    auto fail = [&](OSStatus code, const std::string& why) {
        // The destructor does not run when the constructor throws, so the context has to be closed
        // here.
        if (context_) avformat_close_input(&context_);
        throw AVAudioFileError::about(path_, code, "cannot be read: " + why);
    };
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", kDemuxers, 0);
    av_dict_set(&options, "codec_whitelist", kDecoders, 0);
    // "file:" keeps a name with a colon from being read as another protocol.
    const std::string url = "file:" + std::filesystem::absolute(path_).string();
    const int opened = avformat_open_input(&context_, url.c_str(), nullptr, &options);
    // Opening leaves the options it did not use in the dictionary, which the caller has to free
    // whether or not it succeeded.
    av_dict_free(&options);
    if (opened < 0) {
        // A failed open has already freed the context; null keeps fail from closing it again.
        context_ = nullptr;
        fail(opened == AVERROR(ENOENT) ? kAudioFileFileNotFoundError : kAudioFileUnsupportedFileTypeError,
             "not a WAV, AIFF, CAF, AU, M4A, MP4, MOV, AAC or MP3 file (" + errorText(opened) + ")");
    }
    if (const int found = avformat_find_stream_info(context_, nullptr); found < 0)
        fail(kAudioFileInvalidFileError, "its streams cannot be read (" + errorText(found) + ")");
    // The two -1 arguments state no preference, so FFmpeg chooses among several audio tracks.
    streamIndex_ = av_find_best_stream(context_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (streamIndex_ < 0) fail(kAudioFileInvalidFileError, "it holds no audio");
    // Packets of the other streams, such as a film's video, are dropped by the demuxer and need no
    // decoding.
    for (unsigned i = 0; i < context_->nb_streams; ++i)
        if (int(i) != streamIndex_) context_->streams[i]->discard = AVDISCARD_ALL;
    const AVCodecParameters* parameters = audioStream()->codecpar;
    // An accepted container can still hold another codec, such as Apple Lossless in an M4A file,
    // so the codec is checked separately.
    if (parameters->codec_id != AV_CODEC_ID_AAC && parameters->codec_id != AV_CODEC_ID_MP3)
        fail(kAudioFileUnsupportedDataFormatError, "its audio is neither AAC nor MP3");
    if (parameters->ch_layout.nb_channels < 1 || parameters->ch_layout.nb_channels > int(AVAudioFormat::kMaxChannelCount))
        fail(kAudioFileInvalidFileError, "its header gives " + std::to_string(parameters->ch_layout.nb_channels) + " channels");
    if (parameters->sample_rate < 1 || parameters->sample_rate > kMaxSampleRate)
        fail(kAudioFileInvalidFileError, "its header gives a sample rate of " + std::to_string(parameters->sample_rate));
}

FFmpegInput::~FFmpegInput() {
    if (context_) avformat_close_input(&context_);
}

// The stream belongs to context_, so the pointer is valid only while this object lives.
AVStream* FFmpegInput::audioStream() const { return context_->streams[streamIndex_]; }
