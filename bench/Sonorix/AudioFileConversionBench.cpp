// Conversion speed as a multiple of real time ("xRealTime": seconds of audio per second of wall-clock
// time, as the converter works on threads of its own), each against a reference on the same samples in
// the same run:
//   ConvertWavRate (48 -> 44.1 kHz through the converter)  vs  SoxrOneshot (the resampler alone on the
//     samples in memory) and PlainReadWrite (reading the file and writing it again, no conversion)
//   ConvertWavToM4A (the converter's AAC path)              vs  FFmpegAACEncode (the encoder alone)
//   DecodeM4A (reading every frame of the M4A file)         vs  LibavcodecDecode (demuxing and decoding alone)
#include "AVAudioFile.h"
#include "AudioTestFiles.h"
#include "SXConverter.h"
#include "SXSettings.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <benchmark/benchmark.h>
#include <soxr.h>

#include <future>

namespace fs = std::filesystem;
using namespace AudioTestFiles;

namespace {

// Used both for the length of the tone and for the speed counter, so the two cannot drift apart:
// an iteration that takes 0.1 s of wall-clock time reports 20 / 0.1 = 200.
constexpr double kSeconds = 20;

// The sound every benchmark works on: 20 s of a stereo tone, as a 48 kHz 16-bit WAV and as an M4A file.
struct Material {
    // Declared first because the initialisers of the two paths below use it, and members are built
    // in declaration order.
    ScratchFolder folder{"conversion-bench"};
    Tone tone{48000, 2, int64_t(48000 * kSeconds), 1000, 0.5};
    fs::path wav = folder / "source.wav", m4a = folder / "source.m4a";
    // The same tone in memory, left and right alternating: channel c of frame f sits at f * 2 + c,
    // 1,920,000 values for 960,000 frames.
    std::vector<double> interleaved;
    Material() {
        SXSettings::setEnableLogging(false);  // a log line per conversion is not what is measured
        writeTone(wav, tone, 16);
        writeTone(m4a, tone, 0);
        const auto left = toneChannel(tone, 0), right = toneChannel(tone, 1);
        // The right channel is indexed by the left one's size, so both must have the same length.
        for (std::size_t f = 0; f < left.size(); ++f) interleaved.push_back(left[f]), interleaved.push_back(right[f]);
    }
    // Built on the first call. Each benchmark calls this ahead of its timed loop, so writing the
    // files is never part of a measurement.
    static Material& shared() {
        static Material material;
        return material;
    }
};

// The counter's flag multiplies the value by the iteration count and divides by the elapsed time,
// so every iteration must process the full 20 s.
void realTime(benchmark::State& state) {
    state.counters["xRealTime"] = benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

// Turns the asynchronous converter into a blocking call. The callback refers to the local promise,
// so it must run exactly once: without it the wait never ends, and a second set_value would throw.
void convert(const fs::path& from, const fs::path& to, std::optional<SXConverter::Options> options) {
    std::promise<void> done;
    SXConverter::make(URL::fileURLWithPath(from), URL::fileURLWithPath(to), options)->start([&](auto error) {
        if (error) std::fprintf(stderr, "conversion failed: %s\n", error->localizedDescription().c_str());
        done.set_value();
    });
    done.get_future().wait();
}

void ConvertWavRate(benchmark::State& state) {
    auto& m = Material::shared();
    SXConverter::Options options;
    options.sampleRate = 44100;
    for (auto _ : state) convert(m.wav, m.folder / "rate.wav", options);
    realTime(state);
}

void SoxrOneshot(benchmark::State& state) {
    auto& m = Material::shared();
    const std::size_t frames = m.interleaved.size() / 2;
    // 960,000 * 44100 / 48000 = 882,000 frames, plus 16 spare ones for rounding, times two
    // channels: 1,764,032 values.
    std::vector<double> out(std::size_t(double(frames) * 44100 / 48000 + 16) * 2);
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    for (auto _ : state) {
        std::size_t made = 0;
        // soxr counts lengths in samples per channel, hence the halved sizes although the buffers
        // are interleaved.
        soxr_oneshot(48000, 44100, 2, m.interleaved.data(), frames, nullptr, out.data(), out.size() / 2, &made, &io,
                     &quality, nullptr);
        benchmark::DoNotOptimize(made);
    }
    realTime(state);
}

void PlainReadWrite(benchmark::State& state) {
    auto& m = Material::shared();
    for (auto _ : state) {
        AVAudioFile in(m.wav);
        // Taking the source's own settings and processing format keeps rate and sample format
        // unchanged. The file is closed at the end of each iteration, so closing it is timed too.
        AVAudioFile out(m.folder / "copy.wav", in.fileFormat().settings(), in.processingFormat().commonFormat(), false);
        auto buffer = AVAudioPCMBuffer::make(in.processingFormat(), 8192);
        // A read that leaves the buffer empty marks the end of the file.
        for (in.read(*buffer); buffer->frameLength() > 0; in.read(*buffer)) out.write(*buffer);
    }
    realTime(state);
}

void ConvertWavToM4A(benchmark::State& state) {
    auto& m = Material::shared();
    for (auto _ : state) convert(m.wav, m.folder / "out.m4a", std::nullopt);
    realTime(state);
}

void FFmpegAACEncode(benchmark::State& state) {
    auto& m = Material::shared();
    const AVCodec* encoder = avcodec_find_encoder_by_name("aac");
    for (auto _ : state) {
        // A context that has been drained takes no more frames, so each iteration opens a new one
        // and its setup is timed.
        AVCodecContext* codec = avcodec_alloc_context3(encoder);
        codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
        codec->sample_rate = 48000;
        av_channel_layout_default(&codec->ch_layout, 2);
        codec->bit_rate = 128000;
        avcodec_open2(codec, encoder, nullptr);
        AVFrame* frame = av_frame_alloc();
        AVPacket* packet = av_packet_alloc();
        const std::size_t frames = m.interleaved.size() / 2;
        // The frame size is known only once the codec is open. With AAC's 1024 samples, 960,000
        // make 937 full frames and a last one of 512.
        for (std::size_t at = 0; at < frames; at += std::size_t(codec->frame_size)) {
            frame->format = AV_SAMPLE_FMT_FLTP;
            frame->nb_samples = int(std::min<std::size_t>(std::size_t(codec->frame_size), frames - at));
            // Format, sample count and layout must be set before the buffer is allocated, and
            // again each round because the unref below clears them.
            av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout);
            av_frame_get_buffer(frame, 0);
            // Splits the interleaved doubles into one float plane per channel: at 1024, sample 1
            // of channel 1 comes from index 1025 * 2 + 1 = 2051.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < frame->nb_samples; ++i)
                    reinterpret_cast<float*>(frame->data[c])[i] = float(m.interleaved[(at + std::size_t(i)) * 2 + std::size_t(c)]);
            avcodec_send_frame(codec, frame);
            while (avcodec_receive_packet(codec, packet) == 0) av_packet_unref(packet);
            av_frame_unref(frame);
        }
        // A null frame starts draining, which releases the packets the encoder still holds back.
        avcodec_send_frame(codec, nullptr);
        while (avcodec_receive_packet(codec, packet) == 0) av_packet_unref(packet);
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
    }
    realTime(state);
}

void DecodeM4A(benchmark::State& state) {
    auto& m = Material::shared();
    for (auto _ : state) {
        AVAudioFile file(m.m4a);
        auto buffer = AVAudioPCMBuffer::make(file.processingFormat(), 8192);
        for (file.read(*buffer); buffer->frameLength() > 0; file.read(*buffer)) benchmark::DoNotOptimize(buffer->floatChannelData());
    }
    realTime(state);
}

void LibavcodecDecode(benchmark::State& state) {
    auto& m = Material::shared();
    for (auto _ : state) {
        AVFormatContext* input = nullptr;
        avformat_open_input(&input, m.m4a.c_str(), nullptr, nullptr);
        avformat_find_stream_info(input, nullptr);
        // Relies on the M4A's only stream being its audio.
        const AVStream* stream = input->streams[0];
        const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
        AVCodecContext* codec = avcodec_alloc_context3(decoder);
        // Carries over the codec setup stored in the container, which AAC packets in an M4A do not
        // repeat.
        avcodec_parameters_to_context(codec, stream->codecpar);
        avcodec_open2(codec, decoder, nullptr);
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        while (av_read_frame(input, packet) >= 0) {
            avcodec_send_packet(codec, packet);
            // The decoder holds its own reference to the data, so the packet can be reused at
            // once.
            av_packet_unref(packet);
            while (avcodec_receive_frame(codec, frame) == 0) benchmark::DoNotOptimize(frame->data[0]);
        }
        avcodec_send_packet(codec, nullptr);
        while (avcodec_receive_frame(codec, frame) == 0) benchmark::DoNotOptimize(frame->data[0]);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&input);
    }
    realTime(state);
}

}  // namespace

// Real time matters here: the calling thread mostly sleeps in convert, so its CPU time would make
// the rate far too high.
BENCHMARK(ConvertWavRate)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SoxrOneshot)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PlainReadWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ConvertWavToM4A)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FFmpegAACEncode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DecodeM4A)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LibavcodecDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
