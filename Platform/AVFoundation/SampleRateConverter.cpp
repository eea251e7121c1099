/*
 * Wraps a libsoxr stream that takes and gives interleaved double frames. The constructor makes the
 * resampler, or leaves it null for equal rates, and that null is what process and flush test to
 * choose copying. Both hand the real work to run, which appends to the caller's vector. Call
 * process in stream order and flush once at the end; convert does this for one whole signal.
 */
#include "SampleRateConverter.h"

#include "AVAudioFileError.h"

#include <soxr.h>

#include <cmath>

SampleRateConverter::SampleRateConverter(double inputRate, double outputRate, std::size_t channels)
    : channels_(channels), ratio_(outputRate / inputRate) {
    if (!(std::isfinite(inputRate) && inputRate > 0 && std::isfinite(outputRate) && outputRate > 0) || channels < 1 ||
        channels > 64)
        throw AVAudioFileError(kAudio_ParamError, "Sample rates must be positive and channels 1 ... 64 to convert");
    // No resampler is made here, so process copies its frames and flush adds nothing.
    if (inputRate == outputRate) return;
    soxr_error_t error = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    resampler_ = soxr_create(inputRate, outputRate, unsigned(channels), &error, &io, &quality, nullptr);
    if (error || !resampler_)
        throw AVAudioFileError(kAudio_ParamError, std::string("The sample rate cannot be converted: ") + (error ? error : ""));
}

SampleRateConverter::~SampleRateConverter() {
    if (resampler_) soxr_delete(resampler_);
}

// A null `in` tells soxr the input has ended. Halving the rate of 480 frames gives room for 240 +
// 1024 = 1264 frames per pass.
void SampleRateConverter::run(const double* in, std::size_t frames, std::vector<double>& out) {
    // Room for what these frames make, plus what the converter held back so far.
    std::size_t room = std::size_t(std::ceil(double(frames) * ratio_)) + 1024;
    for (;;) {
        const std::size_t start = out.size();
        out.resize(start + room * channels_);
        std::size_t used = 0, made = 0;
        soxr_error_t error = soxr_process(resampler_, in, frames, &used, out.data() + start, room, &made);
        // Trims the unused room, so the next pass, or the caller, continues right after the frames
        // made.
        out.resize(start + made * channels_);
        if (error) throw AVAudioFileError(kAudio_ParamError, std::string("The sample rate cannot be converted: ") + error);
        if (in) {
            in += used * channels_;
            frames -= used;
            // A completely filled room may mean more output is waiting, so the loop goes round
            // again even with no input left.
            if (frames == 0 && made < room) return;
        } else if (made < room) {
            return;  // flushed
        }
    }
}

void SampleRateConverter::process(const double* in, std::size_t frames, std::vector<double>& out) {
    if (!resampler_) {
        out.insert(out.end(), in, in + frames * channels_);
        return;
    }
    // An empty block may come with a null pointer, which run would take for the end of the stream.
    if (frames > 0) run(in, frames, out);
}

void SampleRateConverter::flush(std::vector<double>& out) {
    if (resampler_) run(nullptr, 0, out);
}

std::vector<std::vector<float>> SampleRateConverter::convert(const std::vector<std::vector<float>>& channels,
                                                             double inputRate, double outputRate) {
    if (channels.empty()) return {};
    // The first channel sets the length: shorter channels are padded with zeros, longer ones cut.
    const std::size_t count = channels.size(), frames = channels[0].size();
    SampleRateConverter converter(inputRate, outputRate, count);
    std::vector<double> in(frames * count), out;
    for (std::size_t f = 0; f < frames; ++f)
        for (std::size_t c = 0; c < count; ++c) in[f * count + c] = f < channels[c].size() ? channels[c][f] : 0.0;
    converter.process(in.data(), frames, out);
    converter.flush(out);
    std::vector<std::vector<float>> result(count, std::vector<float>(out.size() / count));
    for (std::size_t f = 0; f < out.size() / count; ++f)
        for (std::size_t c = 0; c < count; ++c) result[c][f] = float(out[f * count + c]);
    return result;
}
