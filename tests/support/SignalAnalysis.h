#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

// Test signals, and measurements for testing audio by analysis.
namespace SignalAnalysis {

// A sine tone of `frames` samples.
std::vector<float> sine(double frequency, double sampleRate, std::size_t frames, double amplitude = 1.0,
                        double phase = 0.0);
// White noise of `frames` samples, uniform in [-amplitude, amplitude), the same for the same seed.
std::vector<float> noise(std::size_t frames, unsigned seed, float amplitude = 1.0f);
// A square wave: its absolute value is constant, which makes envelope followers settle without ripple.
std::vector<float> square(double frequency, double sampleRate, std::size_t frames, double amplitude = 1.0);
// Up to `count` samples from `from` on (fewer at the end of the signal).
std::span<const float> slice(const std::vector<float>& samples, std::size_t from, std::size_t count);

double rms(std::span<const float> samples);
double rms(const float* samples, std::size_t count);
double peak(std::span<const float> samples);
double peak(const float* samples, std::size_t count);
// The largest difference between two neighbouring samples: a step in the wave.
double largestSampleStep(std::span<const float> samples);
// The largest difference between two neighbouring steps: a sudden bend in the wave, what the ear hears as a click on
// a smooth one even when the step itself stays small.
double largestSlopeChange(std::span<const float> samples);
// True when every sample is finite and none's magnitude exceeds the threshold.
bool isSilent(std::span<const float> samples, double threshold = 1e-6);
// The first sample whose magnitude exceeds the threshold; none when there is none.
std::optional<std::size_t> onset(std::span<const float> samples, double threshold = 1e-4);
// Level in decibels of an RMS or peak value relative to 1.
double decibels(double level);

// The frequency of the strongest component between `low` and `high` Hz (0: half the sample rate), in Hz: the
// first `fftSize` samples, zero-padded, Hann window, parabolic interpolation of the log magnitudes around the peak.
double dominantFrequency(std::span<const float> samples, double sampleRate, double low = 1.0, double high = 0.0,
                         std::size_t fftSize = 1 << 16);
// Amplitude of the sinusoid at `frequency`, by a least-squares fit of a sine, a cosine and a constant: exact for
// a pure tone of any length, and a narrow-band measure for a mixture over many cycles.
double toneAmplitude(std::span<const float> samples, double frequency, double sampleRate);
// Magnitude spectrum (Hann window, amplitude-normalised so a full-scale bin-centred sine reads about 1).
std::vector<double> magnitudeSpectrum(std::span<const float> samples, std::size_t fftSize);

}  // namespace SignalAnalysis
