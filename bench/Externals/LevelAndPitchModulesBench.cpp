// Cost of the balance and pitch-tracking modules per stereo frame (see StereoFrameBench.h for the measure and
// its copy reference), each beside the plain work at its heart: two one-pole power followers for bal, one real
// FFT of the window per hop for ptrack.

#include "StereoFrameBench.h"
#include "soundpipe.h"

#include <kissfft/kiss_fftr.h>

#include <cmath>
#include <vector>

namespace {

using namespace StereoFrameBench;

struct Context {
    Context() {
        sp_create(&sp);
        sp->sr = int(kRate);
        sp->nchan = 2;
    }
    ~Context() { sp_destroy(&sp); }
    sp_data* sp = nullptr;
};

// bal's reference: the signal's and the comparator's power followed by one-poles, and the signal scaled by the
// root of their ratio; the two channels in turn through one pair, as the balancer feeds them.
void Chain_Reference_TwoOnePoleRms(benchmark::State& state) {
    const double b = 2.0 - std::cos(2.0 * M_PI * 10.0 / kRate);
    const double c2 = b - std::sqrt(b * b - 1.0), c1 = 1.0 - c2;
    double q = 0, r = 0;
    measure(state, [&](Block& block) {
        for (uint32_t i = 0; i < kBlock; ++i)
            for (int ch = 0; ch < 2; ++ch) {
                const double x = block.input[ch][i], y = block.input[1 - ch][i] * 0.5;
                q = c1 * x * x + c2 * q;
                r = c1 * y * y + c2 * r;
                block.output[ch][i] = float(x * std::sqrt(r / (q + 1e-30)));
            }
    });
}
BENCHMARK(Chain_Reference_TwoOnePoleRms);

void Chain_Soundpipe_Bal(benchmark::State& state) {
    Context c;
    sp_bal* bal = nullptr;
    sp_bal_create(&bal);
    sp_bal_init(c.sp, bal);
    measure(state, [&](Block& block) {
        for (uint32_t i = 0; i < kBlock; ++i)
            for (int ch = 0; ch < 2; ++ch) {
                float x = block.input[ch][i], y = block.input[1 - ch][i] * 0.5f;
                sp_bal_compute(c.sp, bal, &x, &y, &block.output[ch][i]);
            }
    });
    sp_bal_destroy(&bal);
}
BENCHMARK(Chain_Soundpipe_Bal);

// ptrack's reference: kissfft alone, one real transform of the window (two hops) per hop of samples fed, the
// two channels in turn as the tracker node feeds them.
void Chain_Reference_KissFFTPerHop(benchmark::State& state) {
    const int hop = int(state.range(0));
    kiss_fftr_cfg fft = kiss_fftr_alloc(2 * hop, 0, nullptr, nullptr);
    std::vector<float> window(2 * hop);
    std::vector<kiss_fft_cpx> spectrum(hop + 1);
    int filled = 0;
    measure(state, [&](Block& block) {
        for (uint32_t i = 0; i < kBlock; ++i)
            for (int ch = 0; ch < 2; ++ch) {
                window[hop + filled] = block.input[ch][i];
                block.output[ch][i] = block.input[ch][i];
                if (++filled == hop) {
                    kiss_fftr(fft, window.data(), spectrum.data());
                    filled = 0;
                }
            }
        benchmark::DoNotOptimize(spectrum.data());
    });
    kiss_fftr_free(fft);
}
BENCHMARK(Chain_Reference_KissFFTPerHop)->Arg(512)->Arg(2048);

void Chain_Soundpipe_Ptrack(benchmark::State& state) {
    Context c;
    sp_ptrack* ptrack = nullptr;
    sp_ptrack_create(&ptrack);
    sp_ptrack_init(c.sp, ptrack, int(state.range(0)), 20);
    float freq = 0, amp = 0;
    measure(state, [&](Block& block) {
        for (uint32_t i = 0; i < kBlock; ++i)
            for (int ch = 0; ch < 2; ++ch) {
                float x = block.input[ch][i];
                sp_ptrack_compute(c.sp, ptrack, &x, &freq, &amp);
                block.output[ch][i] = x;
            }
        benchmark::DoNotOptimize(freq);
    });
    sp_ptrack_destroy(&ptrack);
}
BENCHMARK(Chain_Soundpipe_Ptrack)->Arg(512)->Arg(2048);

}  // namespace
