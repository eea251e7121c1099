#pragma once

// Test signals and their analysis for the DSP tests: tones, levels (through SignalAnalysis), the amplitude of
// one frequency, and the dominant frequency within a band by FFT.

#include "SignalAnalysis.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <span>
#include <vector>

namespace dsptest {

inline std::vector<float> sine(double frequency, double sampleRate, std::size_t frames, double amplitude = 1.0,
                               double phase = 0.0) {
    std::vector<float> out(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        out[i] = static_cast<float>(
            amplitude * std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(i) / sampleRate + phase));
    }
    return out;
}

// A square wave: its absolute value is constant, which makes envelope followers settle without ripple.
inline std::vector<float> square(double frequency, double sampleRate, std::size_t frames, double amplitude = 1.0) {
    std::vector<float> out(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double cycles = frequency * static_cast<double>(i) / sampleRate;
        out[i] = static_cast<float>((cycles - std::floor(cycles)) < 0.5 ? amplitude : -amplitude);
    }
    return out;
}

inline std::span<const float> slice(const std::vector<float>& v, std::size_t from, std::size_t count) {
    return std::span<const float>(v).subspan(from, std::min(count, v.size() - from));
}

inline double rms(std::span<const float> x) { return SignalAnalysis::rms(x.data(), x.size()); }

inline double peak(std::span<const float> x) { return SignalAnalysis::peak(x.data(), x.size()); }

inline double decibels(double ratio) { return SignalAnalysis::decibels(ratio); }

// Amplitude of the sinusoid at `frequency`, by a least-squares fit of a sine, a cosine and a constant: exact for
// a pure tone of any length, and a narrow-band measure for a mixture over many cycles.
inline double toneAmplitude(std::span<const float> x, double frequency, double sampleRate) {
    double ss = 0, cc = 0, sc = 0, s1 = 0, c1 = 0, n = 0, xs = 0, xc = 0, x1 = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double w = 2.0 * std::numbers::pi * frequency * static_cast<double>(i) / sampleRate;
        const double s = std::sin(w), c = std::cos(w), v = x[i];
        ss += s * s; cc += c * c; sc += s * c; s1 += s; c1 += c; n += 1;
        xs += v * s; xc += v * c; x1 += v;
    }
    // Solve the 3x3 normal equations [ss sc s1; sc cc c1; s1 c1 n] [a b d] = [xs xc x1] by Cramer's rule.
    const double det = ss * (cc * n - c1 * c1) - sc * (sc * n - c1 * s1) + s1 * (sc * c1 - cc * s1);
    if (std::abs(det) < 1e-12) return 0;
    const double a = (xs * (cc * n - c1 * c1) - sc * (xc * n - c1 * x1) + s1 * (xc * c1 - cc * x1)) / det;
    const double b = (ss * (xc * n - x1 * c1) - xs * (sc * n - c1 * s1) + s1 * (sc * x1 - xc * s1)) / det;
    return std::hypot(a, b);
}

// Magnitude spectrum (Hann window, amplitude-normalised so a full-scale bin-centred sine reads about 1).
inline std::vector<double> magnitudeSpectrum(std::span<const float> x, std::size_t fftSize) {
    std::vector<float> windowed(fftSize, 0.0f);
    for (std::size_t i = 0; i < fftSize && i < x.size(); ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / fftSize);
        windowed[i] = static_cast<float>(x[i] * w);
    }
    kiss_fftr_cfg cfg = kiss_fftr_alloc(static_cast<int>(fftSize), 0, nullptr, nullptr);
    std::vector<kiss_fft_cpx> bins(fftSize / 2 + 1);
    kiss_fftr(cfg, windowed.data(), bins.data());
    kiss_fftr_free(cfg);
    std::vector<double> magnitude(bins.size());
    for (std::size_t k = 0; k < bins.size(); ++k) magnitude[k] = 4.0 * std::hypot(bins[k].r, bins[k].i) / fftSize;
    return magnitude;
}

// Frequency of the strongest component between `low` and `high` Hz, refined by parabolic interpolation.
inline double dominantFrequency(std::span<const float> x, double sampleRate, double low = 1.0, double high = 0.0,
                                std::size_t fftSize = 1 << 16) {
    const auto magnitude = magnitudeSpectrum(x, fftSize);
    const double binWidth = sampleRate / static_cast<double>(fftSize);
    const double top = high > 0 ? high : sampleRate / 2;
    std::size_t best = 1;
    for (std::size_t k = 1; k + 1 < magnitude.size(); ++k) {
        const double f = k * binWidth;
        if (f < low || f > top) continue;
        if (magnitude[k] > magnitude[best] || best * binWidth < low) best = k;
    }
    if (best == 0 || best + 1 >= magnitude.size()) return best * binWidth;
    const double a = std::log(magnitude[best - 1] + 1e-30), b = std::log(magnitude[best] + 1e-30),
                 c = std::log(magnitude[best + 1] + 1e-30);
    const double denom = a - 2 * b + c;
    const double offset = std::abs(denom) > 1e-30 ? 0.5 * (a - c) / denom : 0.0;
    return (static_cast<double>(best) + offset) * binWidth;
}

}  // namespace dsptest
