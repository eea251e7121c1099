#pragma once

#include "SignalAnalysis.h"
#include "soundpipe.h"

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

inline constexpr double kPi = std::numbers::pi;

// One Soundpipe filter module for a test: created and initialised on a context, destroyed with the test.
template <typename Module>
class SoundpipeFilter {
public:
    using Create = int (*)(Module**);
    using Init = int (*)(sp_data*, Module*);
    using Compute = int (*)(sp_data*, Module*, SPFLOAT*, SPFLOAT*);
    using Destroy = int (*)(Module**);

    SoundpipeFilter(sp_data* sp, Create create, Init init, Compute compute, Destroy destroy)
        : sp_(sp), compute_(compute), destroy_(destroy) {
        create(&module);
        init(sp, module);
    }
    ~SoundpipeFilter() { destroy_(&module); }
    SoundpipeFilter(const SoundpipeFilter&) = delete;
    SoundpipeFilter& operator=(const SoundpipeFilter&) = delete;

    float tick(float x) {
        float y = 0;
        compute_(sp_, module, &x, &y);
        return y;
    }
    std::vector<float> run(const std::vector<float>& in) {
        std::vector<float> out(in.size());
        for (std::size_t i = 0; i < in.size(); ++i) out[i] = tick(in[i]);
        return out;
    }
    // Steady-state gain for a sine at `frequency`: one second to settle, one second measured.
    double gainAt(double frequency, double amplitude = 0.5) {
        const std::size_t rate = std::size_t(sp_->sr);
        const auto out = run(SignalAnalysis::sine(frequency, double(rate), 2 * rate, amplitude));
        return SignalAnalysis::toneAmplitude(SignalAnalysis::slice(out, rate, rate), frequency, double(rate)) / amplitude;
    }
    std::vector<float> impulseResponse(std::size_t frames) {
        std::vector<float> in(frames, 0.0f);
        in[0] = 1.0f;
        return run(in);
    }

    Module* module = nullptr;

private:
    sp_data* sp_;
    Compute compute_;
    Destroy destroy_;
};

#define SP_FILTER(context, name) \
    SoundpipeFilter<sp_##name>((context).sp, sp_##name##_create, sp_##name##_init, sp_##name##_compute, sp_##name##_destroy)

// |H| of b0 + b1 z^-1 + b2 z^-2 over a0 + a1 z^-1 + a2 z^-2 at `frequency`.
inline double biquadGain(double frequency, double sampleRate, double b0, double b1, double b2, double a0, double a1,
                         double a2) {
    const auto z1 = std::polar(1.0, -2.0 * std::numbers::pi * frequency / sampleRate);
    const auto z2 = z1 * z1;
    return std::abs((b0 + b1 * z1 + b2 * z2) / (a0 + a1 * z1 + a2 * z2));
}
