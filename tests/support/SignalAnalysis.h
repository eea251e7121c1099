#pragma once

#include <cstddef>
#include <optional>
#include <vector>

// Measurements for testing audio by analysis.
namespace SignalAnalysis {

double rms(const float* samples, std::size_t count);
double rms(const std::vector<float>& samples);
double peak(const float* samples, std::size_t count);
double peak(const std::vector<float>& samples);
// True when no sample's magnitude exceeds the threshold.
bool isSilent(const std::vector<float>& samples, double threshold = 1e-6);
// The frequency of the strongest FFT bin (Hann window, parabolic interpolation between bins), in Hz.
// Uses the largest power-of-two length that fits in the samples.
double dominantFrequency(const std::vector<float>& samples, double sampleRate);
// The first sample whose magnitude exceeds the threshold; none when there is none.
std::optional<std::size_t> onset(const std::vector<float>& samples, double threshold = 1e-4);
// Level in decibels of an RMS or peak value relative to 1.
double decibels(double level);

}  // namespace SignalAnalysis
