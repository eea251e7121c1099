/*
 * Generates tones and noise, and measures signals both in time and by spectrum. The functions
 * share no state, so a result depends on the arguments alone. The pointer overloads wrap their
 * samples in a span and forward, and the search for a dominant frequency works on the windowed
 * magnitude spectrum computed further down, so a change to that window or its scaling reaches
 * both.
 */
#include "SignalAnalysis.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace SignalAnalysis {

std::vector<float> sine(double frequency, double sampleRate, std::size_t frames, double amplitude, double phase) {
    std::vector<float> out(frames);
    for (std::size_t i = 0; i < frames; ++i)
        out[i] = float(amplitude * std::sin(2.0 * std::numbers::pi * frequency * double(i) / sampleRate + phase));
    return out;
}

std::vector<float> noise(std::size_t frames, unsigned seed, float amplitude) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-amplitude, amplitude);
    std::vector<float> out(frames);
    for (float& v : out) v = uniform(random);
    return out;
}

std::vector<float> square(double frequency, double sampleRate, std::size_t frames, double amplitude) {
    std::vector<float> out(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        // The fractional part of the cycle count picks the sign: the first half of each cycle is
        // positive, the second negative.
        const double cycles = frequency * double(i) / sampleRate;
        out[i] = float((cycles - std::floor(cycles)) < 0.5 ? amplitude : -amplitude);
    }
    return out;
}

std::span<const float> slice(const std::vector<float>& samples, std::size_t from, std::size_t count) {
    // `from` must not exceed the signal's length, or the subtraction wraps around. The result is a
    // view, valid only as long as the vector is neither destroyed nor reallocated.
    return std::span<const float>(samples).subspan(from, std::min(count, samples.size() - from));
}

double rms(std::span<const float> samples) {
    if (samples.empty()) return 0;
    double sum = 0;
    for (float v : samples) sum += double(v) * v;
    return std::sqrt(sum / double(samples.size()));
}

double rms(const float* samples, std::size_t count) { return rms(std::span<const float>(samples, count)); }

double peak(std::span<const float> samples) {
    double p = 0;
    // The running maximum stays the first argument, so a NaN compares false and is passed over.
    for (float v : samples) p = std::max(p, double(std::fabs(v)));
    return p;
}

double peak(const float* samples, std::size_t count) { return peak(std::span<const float>(samples, count)); }

double largestSampleStep(std::span<const float> samples) {
    double largest = 0;
    for (std::size_t i = 1; i < samples.size(); ++i)
        largest = std::max(largest, std::fabs(double(samples[i]) - samples[i - 1]));
    return largest;
}

// Takes the second difference, which is zero on a straight ramp: 0, 1, 2 gives 0, while 0, 1, 0
// gives 2. Fewer than three samples give 0.
double largestSlopeChange(std::span<const float> samples) {
    double largest = 0;
    for (std::size_t i = 2; i < samples.size(); ++i)
        largest = std::max(largest, std::fabs(double(samples[i]) - 2.0 * samples[i - 1] + samples[i - 2]));
    return largest;
}

// A NaN or an infinity is no silence, though the peak passes over a NaN.
bool isSilent(std::span<const float> samples, double threshold) {
    return std::all_of(samples.begin(), samples.end(), [](float v) { return std::isfinite(v); }) &&
           peak(samples) <= threshold;
}

std::optional<std::size_t> onset(std::span<const float> samples, double threshold) {
    for (std::size_t i = 0; i < samples.size(); ++i)
        if (std::fabs(samples[i]) > threshold) return i;
    return std::nullopt;
}

// Zero or a negative level gives minus infinity instead of a NaN; 0.5 gives about -6.02.
double decibels(double level) { return level > 0 ? 20 * std::log10(level) : -INFINITY; }

double dominantFrequency(std::span<const float> samples, double sampleRate, double low, double high,
                         std::size_t fftSize) {
    const auto magnitude = magnitudeSpectrum(samples, fftSize);
    const double binWidth = sampleRate / double(fftSize);
    const double top = high > 0 ? high : sampleRate / 2;
    // Bin 1 is only a placeholder and is also the answer when no bin lies within the limits.
    std::size_t best = 1;
    for (std::size_t k = 1; k + 1 < magnitude.size(); ++k) {
        const double f = double(k) * binWidth;
        if (f < low || f > top) continue;
        // The second condition drops a placeholder lying below `low`, however strong it is. With
        // 65536 points at 44100 Hz a bin is about 0.67 Hz wide, so for `low` = 100 the first bin
        // in range, 149, replaces bin 1 even if it is weaker.
        if (magnitude[k] > magnitude[best] || double(best) * binWidth < low) best = k;
    }
    // Without a neighbour on both sides there is nothing to interpolate, so the bin's own
    // frequency is returned.
    if (best == 0 || best + 1 >= magnitude.size()) return double(best) * binWidth;
    const double a = std::log(magnitude[best - 1] + 1e-30), b = std::log(magnitude[best] + 1e-30),
                 c = std::log(magnitude[best + 1] + 1e-30);
    const double denominator = a - 2 * b + c;
    // Three equal log magnitudes, as silence gives, have no curvature; the guard then keeps the
    // bin centre instead of dividing by zero.
    const double offset = std::abs(denominator) > 1e-30 ? 0.5 * (a - c) / denominator : 0.0;
    return (double(best) + offset) * binWidth;
}

double toneAmplitude(std::span<const float> x, double frequency, double sampleRate) {
    // Sums of products between sine, cosine and the constant 1, followed by those of the signal
    // with each. Fitting the constant too keeps a DC offset from leaking into the amplitude when
    // the signal does not span whole cycles.
    double ss = 0, cc = 0, sc = 0, s1 = 0, c1 = 0, n = 0, xs = 0, xc = 0, x1 = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double w = 2.0 * std::numbers::pi * frequency * double(i) / sampleRate;
        const double s = std::sin(w), c = std::cos(w), v = x[i];
        ss += s * s; cc += c * c; sc += s * c; s1 += s; c1 += c; n += 1;
        xs += v * s; xc += v * c; x1 += v;
    }
    // Solve the 3x3 normal equations [ss sc s1; sc cc c1; s1 c1 n] [a b d] = [xs xc x1] by Cramer's rule.
    const double det = ss * (cc * n - c1 * c1) - sc * (sc * n - c1 * s1) + s1 * (sc * c1 - cc * s1);
    // The system has no unique solution without samples or at frequency 0, where the sine column
    // is all zeros; the result is then 0.
    if (std::abs(det) < 1e-12) return 0;
    const double a = (xs * (cc * n - c1 * c1) - sc * (xc * n - c1 * x1) + s1 * (xc * c1 - cc * x1)) / det;
    const double b = (ss * (xc * n - x1 * c1) - xs * (sc * n - c1 * s1) + s1 * (sc * x1 - xc * s1)) / det;
    // Combining the sine and cosine weights makes the result independent of phase: weights 0.3 and
    // 0.4 give 0.5. The fitted constant is not needed.
    return std::hypot(a, b);
}

// `fftSize` must be even for the real transform, and the result has fftSize / 2 + 1 bins. Samples
// beyond `fftSize` are ignored, and a shorter signal is zero-padded under the full-length window,
// so its tones read lower.
std::vector<double> magnitudeSpectrum(std::span<const float> x, std::size_t fftSize) {
    std::vector<float> windowed(fftSize, 0.0f);
    for (std::size_t i = 0; i < fftSize && i < x.size(); ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(i) / double(fftSize));
        windowed[i] = float(x[i] * w);
    }
    kiss_fftr_cfg cfg = kiss_fftr_alloc(int(fftSize), 0, nullptr, nullptr);
    std::vector<kiss_fft_cpx> bins(fftSize / 2 + 1);
    kiss_fftr(cfg, windowed.data(), bins.data());
    kiss_fftr_free(cfg);
    std::vector<double> magnitude(bins.size());
    // A unit sine on a bin centre sums to fftSize / 2, and the Hann window's mean of 0.5 halves
    // that: 256 for 1024 points, which 4 / 1024 scales to 1. Bin 0 has no mirrored half, so a
    // constant 1 reads 2 there.
    for (std::size_t k = 0; k < bins.size(); ++k) magnitude[k] = 4.0 * std::hypot(bins[k].r, bins[k].i) / double(fftSize);
    return magnitude;
}

}  // namespace SignalAnalysis
