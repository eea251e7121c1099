#pragma once

#include <cstddef>
#include <vector>

struct soxr;

// A stream of interleaved frames from one sample rate to another through libsoxr (high quality, linear
// phase). Equal rates pass the frames through untouched. Over a whole stream (every process call, then
// flush) the output holds the input's duration at the new rate: in × out / in frames, rounded.
class SampleRateConverter {
public:
    // Throws AVAudioFileError for rates that are not positive and finite, or channels outside 1 ... 64.
    SampleRateConverter(double inputRate, double outputRate, std::size_t channels);
    ~SampleRateConverter();
    SampleRateConverter(const SampleRateConverter&) = delete;
    SampleRateConverter& operator=(const SampleRateConverter&) = delete;

    bool passesThrough() const { return resampler_ == nullptr; }
    std::size_t channels() const { return channels_; }
    // Converts `frames` frames and appends what comes out to `out` (the converter keeps a short history).
    void process(const double* in, std::size_t frames, std::vector<double>& out);
    // The stream ended: appends the frames still held.
    void flush(std::vector<double>& out);

    // One whole signal, channel arrays in and out.
    static std::vector<std::vector<float>> convert(const std::vector<std::vector<float>>& channels, double inputRate,
                                                   double outputRate);

private:
    void run(const double* in, std::size_t frames, std::vector<double>& out);

    soxr* resampler_ = nullptr;
    std::size_t channels_;
    double ratio_;
};
