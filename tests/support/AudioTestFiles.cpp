/*
 * Makes audio files for tests, reads them back, and gives them a scratch folder that lives as long
 * as its object. Tones come from one sine generator, and both writing paths draw on it: one goes
 * through AVAudioFile, the other drives an FFmpeg encoder and muxer directly. Because the
 * generator can be called again with the same tone, a test can compare decoded samples with the
 * exact signal that went in. Reading gathers the file chunk by chunk into one vector per channel,
 * and two small helpers move raw bytes for tests that work on the file itself.
 */
#include "AudioTestFiles.h"

#include "AVAudioFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cmath>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <unistd.h>

namespace AudioTestFiles {

ScratchFolder::ScratchFolder(const std::string& tag)
    : path(std::filesystem::temp_directory_path() / ("sx-" + tag + "-" + std::to_string(::getpid()))) {
    // The name holds the tag and the process id, so test programs running side by side keep apart,
    // but two objects with one tag in one process share a folder, and the second empties it.
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
}

ScratchFolder::~ScratchFolder() {
    // The overload with an error code is needed because an exception leaving a destructor would
    // end the program.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

std::vector<float> toneChannel(const Tone& tone, uint32_t channel) {
    std::vector<float> samples(std::size_t(tone.frames));
    // At frame 0 with amplitude 0.5, channels 0 to 3 start at 0, 0.5, 0 and -0.5, and channel 4
    // repeats channel 0.
    for (std::size_t f = 0; f < samples.size(); ++f)
        samples[f] = float(tone.amplitude * std::sin(2 * M_PI * tone.frequency * double(f) / tone.sampleRate + channel * M_PI / 2));
    return samples;
}

void writeTone(const std::filesystem::path& path, const Tone& tone, int bits, bool isFloat, int bitRate) {
    nlohmann::json settings{{AVSampleRateKey, tone.sampleRate}, {AVNumberOfChannelsKey, tone.channels}};
    if (bits == 0) {
        settings[AVFormatIDKey] = kAudioFormatMPEG4AAC;
        settings[AVEncoderBitRateKey] = bitRate;
    } else {
        settings[AVFormatIDKey] = kAudioFormatLinearPCM;
        settings[AVLinearPCMBitDepthKey] = bits;
        settings[AVLinearPCMIsFloatKey] = isFloat;
    }
    AVAudioFile file(path, settings);
    // A tone of no frames still creates and closes the file, just without audio.
    if (tone.frames > 0) {
        auto buffer = AVAudioPCMBuffer::make(file.processingFormat(), AVAudioFrameCount(tone.frames));
        for (uint32_t c = 0; c < tone.channels; ++c) {
            auto samples = toneChannel(tone, c);
            std::copy(samples.begin(), samples.end(), buffer->floatChannelData()[c]);
        }
        buffer->setFrameLength(AVAudioFrameCount(tone.frames));
        file.write(*buffer);
    }
    file.close();
}

void writeSamples(const std::filesystem::path& path, double sampleRate, const std::vector<std::vector<float>>& channels) {
    AVAudioFile file(path, {{AVFormatIDKey, kAudioFormatLinearPCM}, {AVSampleRateKey, sampleRate},
                            {AVNumberOfChannelsKey, channels.size()}, {AVLinearPCMBitDepthKey, 32},
                            {AVLinearPCMIsFloatKey, true}});
    // The first channel sets the buffer's size, so a longer one after it would be copied past the
    // end.
    const auto frames = AVAudioFrameCount(channels.empty() ? 0 : channels[0].size());
    if (frames > 0) {
        auto buffer = AVAudioPCMBuffer::make(file.processingFormat(), frames);
        for (std::size_t c = 0; c < channels.size(); ++c)
            std::copy(channels[c].begin(), channels[c].end(), buffer->floatChannelData()[c]);
        buffer->setFrameLength(frames);
        file.write(*buffer);
    }
    file.close();
}

bool encodeTone(const std::filesystem::path& path, const Tone& tone, const char* encoderName, const char* muxer,
                int bitRate, const char* options) {
    const AVCodec* encoder = avcodec_find_encoder_by_name(encoderName);
    if (!encoder) return false;
    AVFormatContext* output = nullptr;
    if (avformat_alloc_output_context2(&output, nullptr, muxer, path.c_str()) < 0) return false;
    AVCodecContext* codec = avcodec_alloc_context3(encoder);
    // Taking the encoder's first listed format avoids a conversion step; the sample loop below
    // writes float, 32-bit or 16-bit integers accordingly.
    codec->sample_fmt = encoder->sample_fmts[0];
    codec->sample_rate = int(tone.sampleRate);
    av_channel_layout_default(&codec->ch_layout, int(tone.channels));
    codec->bit_rate = bitRate;
    codec->time_base = AVRational{1, codec->sample_rate};
    // Such containers keep the codec's setup in their own header, and the encoder must know this
    // before it is opened.
    if (output->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* settings = nullptr;
    if (options && av_dict_parse_string(&settings, options, "=", ":", 0) < 0) throw std::runtime_error("bad encoder options");
    const int opened = avcodec_open2(codec, encoder, &settings);
    av_dict_free(&settings);
    if (opened < 0) throw std::runtime_error("encoder refused the tone");
    AVStream* stream = avformat_new_stream(output, nullptr);
    // Copied after opening, since the encoder fills in its extra data only then.
    avcodec_parameters_from_context(stream->codecpar, codec);
    stream->time_base = codec->time_base;
    if (avio_open(&output->pb, path.c_str(), AVIO_FLAG_WRITE) < 0 || avformat_write_header(output, nullptr) < 0)
        throw std::runtime_error("cannot write " + path.string());

    std::vector<std::vector<float>> channels;
    for (uint32_t c = 0; c < tone.channels; ++c) channels.push_back(toneChannel(tone, c));
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    auto drain = [&] {
        while (avcodec_receive_packet(codec, packet) == 0) {
            // Writing the header may replace the stream's time base, so stamps are converted: 1024
            // at 1/44100 would become 2090 at 1/90000.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = 0;
            av_interleaved_write_frame(output, packet);
        }
    };
    // A frame size of 0 means the encoder takes any count.
    const int size = codec->frame_size > 0 ? codec->frame_size : 1024;
    for (int64_t at = 0; at < tone.frames; at += size) {
        frame->format = codec->sample_fmt;
        // The last frame may be short: 44100 frames in steps of 1152 end with one of 324.
        frame->nb_samples = int(std::min<int64_t>(size, tone.frames - at));
        av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout);
        frame->sample_rate = codec->sample_rate;
        av_frame_get_buffer(frame, 0);
        const bool planar = av_sample_fmt_is_planar(codec->sample_fmt);
        const AVSampleFormat type = av_get_packed_sample_fmt(codec->sample_fmt);
        for (int i = 0; i < frame->nb_samples; ++i)
            for (uint32_t c = 0; c < tone.channels; ++c) {
                const float v = channels[c][std::size_t(at + i)];
                // For stereo, frame 3 of channel 1 is index 3 of plane 1 when planar, index 7 of
                // plane 0 when interleaved.
                const int index = planar ? i : i * int(tone.channels) + int(c);
                uint8_t* data = frame->extended_data[planar ? c : 0];
                if (type == AV_SAMPLE_FMT_FLT) reinterpret_cast<float*>(data)[index] = v;
                else if (type == AV_SAMPLE_FMT_S32) reinterpret_cast<int32_t*>(data)[index] = int32_t(std::lround(v * 2147483647.0));
                else reinterpret_cast<int16_t*>(data)[index] = int16_t(std::lround(v * 32767));
            }
        frame->pts = at;
        avcodec_send_frame(codec, frame);
        drain();
        av_frame_unref(frame);
    }
    // A null frame makes the encoder give up the packets it still holds, which must be written
    // before the trailer.
    avcodec_send_frame(codec, nullptr);
    drain();
    av_write_trailer(output);
    avio_closep(&output->pb);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    avformat_free_context(output);
    return true;
}

Decoded readAll(const std::filesystem::path& path) {
    AVAudioFile file(path);
    Decoded decoded;
    decoded.sampleRate = file.processingFormat().sampleRate();
    const auto channels = file.processingFormat().channelCount();
    decoded.channels.resize(channels);
    auto buffer = AVAudioPCMBuffer::make(file.processingFormat(), 8192);
    for (;;) {
        file.read(*buffer);
        // An empty read marks the end; a file without audio gives channels that are present but
        // empty.
        if (buffer->frameLength() == 0) break;
        for (uint32_t c = 0; c < channels; ++c)
            decoded.channels[c].insert(decoded.channels[c].end(), buffer->floatChannelData()[c],
                                       buffer->floatChannelData()[c] + buffer->frameLength());
    }
    return decoded;
}

std::vector<char> bytesOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, the same as an empty file.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const std::filesystem::path& path, const std::vector<char>& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

}  // namespace AudioTestFiles
