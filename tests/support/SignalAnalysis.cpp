#include "SignalAnalysis.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>

namespace SignalAnalysis {

double rms(const float* samples, std::size_t count) {
    if (count == 0) return 0;
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i) sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(count));
}

double rms(const std::vector<float>& samples) { return rms(samples.data(), samples.size()); }

double peak(const float* samples, std::size_t count) {
    double p = 0;
    for (std::size_t i = 0; i < count; ++i) p = std::max(p, double(std::fabs(samples[i])));
    return p;
}

double peak(const std::vector<float>& samples) { return peak(samples.data(), samples.size()); }

bool isSilent(const std::vector<float>& samples, double threshold) { return peak(samples) <= threshold; }

double dominantFrequency(const std::vector<float>& samples, double sampleRate) {
    std::size_t n = 1;
    while (n * 2 <= samples.size()) n *= 2;
    if (n < 16) return 0;
    std::vector<kiss_fft_scalar> windowed(n);
    for (std::size_t i = 0; i < n; ++i)
        windowed[i] = samples[i] * float(0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(n - 1)));
    std::vector<kiss_fft_cpx> spectrum(n / 2 + 1);
    kiss_fftr_cfg cfg = kiss_fftr_alloc(int(n), 0, nullptr, nullptr);
    kiss_fftr(cfg, windowed.data(), spectrum.data());
    kiss_fftr_free(cfg);
    std::vector<double> magnitude(spectrum.size());
    for (std::size_t i = 0; i < spectrum.size(); ++i)
        magnitude[i] = std::hypot(double(spectrum[i].r), double(spectrum[i].i));
    std::size_t best = 1;
    for (std::size_t i = 1; i + 1 < magnitude.size(); ++i)
        if (magnitude[i] > magnitude[best]) best = i;
    double offset = 0;
    if (best > 0 && best + 1 < magnitude.size()) {
        double a = magnitude[best - 1], b = magnitude[best], c = magnitude[best + 1];
        double denominator = a - 2 * b + c;
        if (denominator != 0) offset = 0.5 * (a - c) / denominator;
    }
    return (double(best) + offset) * sampleRate / double(n);
}

std::optional<std::size_t> onset(const std::vector<float>& samples, double threshold) {
    for (std::size_t i = 0; i < samples.size(); ++i)
        if (std::fabs(samples[i]) > threshold) return i;
    return std::nullopt;
}

double decibels(double level) { return level > 0 ? 20 * std::log10(level) : -INFINITY; }

}  // namespace SignalAnalysis
