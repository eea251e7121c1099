#pragma once

#include <kissfft/kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <span>
#include <vector>

// Measurements of delays and reverbs from their impulse responses.
namespace ReverbAnalysis {

// T60 in seconds from the energy decay curve (backward-integrated energy), by a straight-line fit of its level
// between -5 and -25 dB extrapolated to -60 dB. 0 when the response never falls 25 dB.
inline double decayTime(std::span<const float> response, double sampleRate, double fitFrom = -5,
                        double fitTo = -25) {
    std::vector<double> curve(response.size() + 1, 0.0);
    for (std::size_t i = response.size(); i-- > 0;) curve[i] = curve[i + 1] + double(response[i]) * response[i];
    if (curve[0] <= 0) return 0;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    std::size_t n = 0;
    for (std::size_t i = 0; i < response.size(); ++i) {
        const double level = 10 * std::log10(std::max(curve[i] / curve[0], 1e-300));
        if (level > fitFrom) continue;
        if (level < fitTo) break;
        const double t = double(i) / sampleRate;
        sx += t, sy += level, sxx += t * t, sxy += t * level, ++n;
    }
    if (n < 2) return 0;
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    return slope < 0 ? -60.0 / slope : 0.0;
}

// The signal with every component outside low ... high Hz removed (one FFT over the whole signal).
inline std::vector<float> bandPassed(std::span<const float> signal, double sampleRate, double low, double high) {
    std::size_t size = 2;
    while (size < 2 * signal.size()) size *= 2;
    std::vector<float> time(size, 0.0f);
    std::copy(signal.begin(), signal.end(), time.begin());
    std::vector<kiss_fft_cpx> spectrum(size / 2 + 1);
    kiss_fftr_cfg forward = kiss_fftr_alloc(int(size), 0, nullptr, nullptr);
    kiss_fftr_cfg inverse = kiss_fftr_alloc(int(size), 1, nullptr, nullptr);
    kiss_fftr(forward, time.data(), spectrum.data());
    for (std::size_t k = 0; k < spectrum.size(); ++k) {
        const double f = double(k) * sampleRate / double(size);
        if (f < low || f > high) spectrum[k] = {0, 0};
    }
    kiss_fftri(inverse, spectrum.data(), time.data());
    kiss_fftr_free(forward);
    kiss_fftr_free(inverse);
    std::vector<float> out(signal.size());
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = time[i] / float(size);
    return out;
}

// Magnitude in dB of the response's spectrum at every bin of a transform of `size` points (zero-padded).
inline std::vector<double> magnitudeDb(std::span<const float> response, std::size_t size) {
    std::vector<float> time(size, 0.0f);
    std::copy_n(response.begin(), std::min(size, response.size()), time.begin());
    std::vector<kiss_fft_cpx> spectrum(size / 2 + 1);
    kiss_fftr_cfg forward = kiss_fftr_alloc(int(size), 0, nullptr, nullptr);
    kiss_fftr(forward, time.data(), spectrum.data());
    kiss_fftr_free(forward);
    std::vector<double> db(spectrum.size());
    for (std::size_t k = 0; k < db.size(); ++k)
        db[k] = 20 * std::log10(std::max(std::abs(std::complex<double>(spectrum[k].r, spectrum[k].i)), 1e-300));
    return db;
}

// Normalised correlation of two equally long signals at lag 0 (1: identical shape, 0: unrelated).
inline double correlation(std::span<const float> a, std::span<const float> b) {
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        ab += double(a[i]) * b[i];
        aa += double(a[i]) * a[i];
        bb += double(b[i]) * b[i];
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
}

// True when every sample is finite and none is subnormal.
inline bool isClean(std::span<const float> samples) {
    return std::all_of(samples.begin(), samples.end(), [](float v) {
        return std::isfinite(v) && (v == 0.0f || std::fabs(v) >= std::numeric_limits<float>::min());
    });
}

}  // namespace ReverbAnalysis
