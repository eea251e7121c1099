/*
 * Builds synthetic waveforms, hands them to an SXCoreSampler and reduces the rendered audio to
 * single numbers. A waveform and a descriptor go into the core together, rendering fills a pair of
 * channel vectors, and the measurements then read one channel at a time. The functions keep no
 * state of their own between calls.
 */
#pragma once

// Fixtures and measurements for the sampler's tests: generated recordings, and analysis of rendered audio.

#include "SXCoreSampler.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace SamplerTestSignals {

inline std::vector<float> saw(double frequency, double sampleRate, int frames, float amplitude = 0.5f) {
    std::vector<float> v(frames);
    for (int i = 0; i < frames; ++i) {
        // The fraction of a cycle in [0, 1) maps to a ramp from -amplitude up towards amplitude.
        // At 441 Hz and 44100 Hz a cycle lasts 100 frames, so frame 25 has phase 0.25 and, at
        // amplitude 0.5, the value -0.25.
        const double phase = std::fmod(frequency * i / sampleRate, 1.0);
        v[i] = float(amplitude * (2.0 * phase - 1.0));
    }
    return v;
}

inline std::vector<float> sine(double frequency, double sampleRate, int frames, float amplitude = 0.5f) {
    std::vector<float> v(frames);
    for (int i = 0; i < frames; ++i) v[i] = float(amplitude * std::sin(2.0 * M_PI * frequency * i / sampleRate));
    return v;
}

inline SXSampleDescriptor descriptor(int noteNumber, float noteFrequency) {
    // Value-initialised, so the fields not set below are zero.
    SXSampleDescriptor d{};
    d.noteNumber = noteNumber;
    d.noteFrequency = noteFrequency;
    d.minimumNoteNumber = 0;
    d.maximumNoteNumber = 127;
    d.minimumVelocity = -1;
    d.maximumVelocity = -1;
    return d;
}

// Loads one mono recording held in `values`.
inline void load(SXCoreSampler& core, SXSampleDescriptor d, std::vector<float>& values, float sampleRate = 44100) {
    // Carries a pointer into the caller's vector, not a copy of the frames.
    SXSampleDataDescriptor data{d, sampleRate, false, 1, int(values.size()), values.data()};
    core.loadSampleData(data);
}

struct Stereo {
    std::vector<float> left, right;
};

// Renders `frames` frames in chunks of 16, as the sampler's kernel does, into cleared buffers.
inline Stereo render(SXCoreSampler& core, int frames) {
    Stereo out{std::vector<float>(frames, 0.0f), std::vector<float>(frames, 0.0f)};
    for (int o = 0; o < frames; o += 16) {
        float* buffers[2] = {out.left.data() + o, out.right.data() + o};
        // The last chunk is cut to what remains, so 40 frames render as 16, 16 and 8 and nothing
        // is written past the vectors.
        core.render(2, unsigned(std::min(16, frames - o)), buffers);
    }
    return out;
}

inline double rms(const std::vector<float>& v, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    // The default end, SIZE_MAX, becomes the end of the signal here; a range left empty gives 0
    // rather than a division by zero.
    to = std::min(to, v.size());
    if (to <= from) return 0.0;
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i) sum += double(v[i]) * v[i];
    return std::sqrt(sum / double(to - from));
}

inline float peak(const std::vector<float>& v, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    to = std::min(to, v.size());
    float p = 0.0f;
    for (std::size_t i = from; i < to; ++i) p = std::max(p, std::fabs(v[i]));
    return p;
}

// First frame whose magnitude reaches `threshold`, or -1.
inline long firstAbove(const std::vector<float>& v, float threshold, std::size_t from = 0) {
    for (std::size_t i = from; i < v.size(); ++i)
        if (std::fabs(v[i]) >= threshold) return long(i);
    return -1;
}

// Largest difference between neighbouring frames: a click shows as a jump far above the signal's own slope.
inline float largestStep(const std::vector<float>& v) {
    float s = 0.0f;
    for (std::size_t i = 1; i < v.size(); ++i) s = std::max(s, std::fabs(v[i] - v[i - 1]));
    return s;
}

// Frequency of the strongest spectral peak above `minimumHz`: Hann window, Gaussian interpolation of the peak.
inline double dominantFrequency(const std::vector<float>& v, double sampleRate, std::size_t from, int fftSize,
                                double minimumHz = 20.0) {
    std::vector<float> in(fftSize, 0.0f);
    // The window spans all of fftSize, so a signal that ends sooner is cut off before the window
    // has faded out, and zeros follow.
    for (int i = 0; i < fftSize && from + i < v.size(); ++i)
        in[i] = v[from + i] * float(0.5 - 0.5 * std::cos(2.0 * M_PI * i / (fftSize - 1)));
    std::vector<kiss_fft_cpx> spectrum(fftSize / 2 + 1);
    kiss_fftr_cfg cfg = kiss_fftr_alloc(fftSize, 0, nullptr, nullptr);
    kiss_fftr(cfg, in.data(), spectrum.data());
    kiss_fftr_free(cfg);
    std::vector<double> mag(spectrum.size());
    // The small offset keeps the logarithms below finite for empty bins.
    for (std::size_t k = 0; k < spectrum.size(); ++k)
        mag[k] = std::hypot(double(spectrum[k].r), double(spectrum[k].i)) + 1e-12;
    // Starting no lower than bin 1 skips the constant part and guarantees a left neighbour; the
    // loop bound does the same on the right. With 20 Hz, 16384 points and 44100 Hz the search
    // starts at bin 7.
    const std::size_t first = std::max<std::size_t>(1, std::size_t(minimumHz * fftSize / sampleRate));
    std::size_t best = first;
    for (std::size_t k = first; k + 1 < mag.size(); ++k)
        if (mag[k] > mag[best]) best = k;
    const double a = std::log(mag[best - 1]), b = std::log(mag[best]), c = std::log(mag[best + 1]);
    // Vertex of the parabola through three log magnitudes, in bins from the peak, leaning to the
    // larger neighbour: 1, 3, 2 give 0.5 * -1 / -3, about 0.17.
    const double shift = 0.5 * (a - c) / (a - 2.0 * b + c);
    return (double(best) + shift) * sampleRate / fftSize;
}

// Positive when the measured pitch is sharp; an octave is 1200.
inline double cents(double measured, double expected) { return 1200.0 * std::log2(measured / expected); }

} // namespace SamplerTestSignals
