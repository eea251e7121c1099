// Cost of each Soundpipe module the chain's kernels call, used as they use it, per stereo frame (see
// StereoFrameBench.h for the measure and its reference).

#include "SoundpipeContext.h"
#include "StereoFrameBench.h"
#include "soundpipe.h"

#include <kissfft/kiss_fftr.h>

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

using namespace StereoFrameBench;

// The tremolo's oscillator: 5 Hz at full depth on a 4096-entry sine.
struct Tremolo {
    Tremolo() {
        sp_ftbl_create(c.sp, &table, 4096);
        sp_gen_sine(c.sp, table);
        sp_osc_create(&osc);
        sp_osc_init(c.sp, osc, table, 0);
        osc->freq = 5;
        osc->amp = 1;
    }
    ~Tremolo() {
        sp_osc_destroy(&osc);
        sp_ftbl_destroy(&table);
    }
    SoundpipeContext c;
    sp_ftbl* table = nullptr;
    sp_osc* osc = nullptr;
};

// The tremolo's use: one oscillator step per channel and frame on a 4096-entry table, multiplying the input.
void Chain_Soundpipe_Osc(benchmark::State& state) {
    Tremolo t;
    sp_data* sp = t.c.sp;
    sp_osc* osc = t.osc;
    measure(state, [&](Block& b) {
        for (uint32_t i = 0; i < kBlock; ++i) {
            for (int ch = 0; ch < 2; ++ch) {
                float m = 0;
                sp_osc_compute(sp, osc, nullptr, &m);
                b.output[ch][i] = (1.0f - m) * b.input[ch][i];
            }
        }
    });
}
BENCHMARK(Chain_Soundpipe_Osc);

// The same work as the tremolo does it: a row of oscillator steps, then the products.
void Chain_Soundpipe_OscBlock(benchmark::State& state) {
    Tremolo t;
    sp_data* sp = t.c.sp;
    sp_osc* osc = t.osc;
    std::array<float, 2 * kBlock> steps{};
    measure(state, [&](Block& b) {
        sp_osc_compute_block(sp, osc, steps.data(), 2 * kBlock);
        for (uint32_t i = 0; i < kBlock; ++i)
            for (int ch = 0; ch < 2; ++ch) b.output[ch][i] = (1.0f - steps[2 * i + ch]) * b.input[ch][i];
    });
}
BENCHMARK(Chain_Soundpipe_OscBlock);

// Two modules of a kind, one per channel, made and initialised in their own context.
template <typename Module>
struct StereoModules {
    StereoModules(int (*create)(Module**), int (*init)(sp_data*, Module*), int (*destroy)(Module**))
        : destroy(destroy) {
        for (auto& m : modules) {
            create(&m);
            init(c.sp, m);
        }
    }
    ~StereoModules() {
        for (auto& m : modules) destroy(&m);
    }
    SoundpipeContext c;
    std::array<Module*, 2> modules{};
    int (*destroy)(Module**);
};

void Chain_Soundpipe_Rms(benchmark::State& state) {
    StereoModules<sp_rms> m(sp_rms_create, sp_rms_init, sp_rms_destroy);
    SoundpipeContext& c = m.c;
    auto& rms = m.modules;
    measure(state, [&](Block& b) {
        for (uint32_t i = 0; i < kBlock; ++i) {
            for (int ch = 0; ch < 2; ++ch) {
                float x = b.input[ch][i];
                sp_rms_compute(c.sp, rms[ch], &x, &b.output[ch][i]);
            }
        }
    });
}
BENCHMARK(Chain_Soundpipe_Rms);

// The level meter's block use: both followers stepped side by side with their state in locals, the root taken
// once per block.
void Chain_Soundpipe_RmsBlock(benchmark::State& state) {
    StereoModules<sp_rms> m(sp_rms_create, sp_rms_init, sp_rms_destroy);
    auto& rms = m.modules;
    measure(state, [&](Block& b) {
        float q[2] = {rms[0]->prvq, rms[1]->prvq};
        for (uint32_t i = 0; i < kBlock; ++i)
            for (int ch = 0; ch < 2; ++ch) q[ch] = sp_rms_step(rms[ch]->c1, rms[ch]->c2, q[ch], b.input[ch][i]);
        for (int ch = 0; ch < 2; ++ch) {
            rms[ch]->prvq = q[ch];
            b.output[ch][0] = std::sqrt(q[ch]);
        }
    });
}
BENCHMARK(Chain_Soundpipe_RmsBlock);

void Chain_Soundpipe_Dcblock(benchmark::State& state) {
    StereoModules<sp_dcblock> m(sp_dcblock_create, sp_dcblock_init, sp_dcblock_destroy);
    SoundpipeContext& c = m.c;
    auto& blockers = m.modules;
    measure(state, [&](Block& b) {
        for (uint32_t i = 0; i < kBlock; ++i) {
            for (int ch = 0; ch < 2; ++ch) {
                float x = b.input[ch][i];
                sp_dcblock_compute(c.sp, blockers[ch], &x, &b.output[ch][i]);
            }
        }
    });
}
BENCHMARK(Chain_Soundpipe_Dcblock);

// The DC block kernel's block use: both channels stepped side by side with the memories in locals.
void Chain_Soundpipe_DcblockBlock(benchmark::State& state) {
    StereoModules<sp_dcblock> m(sp_dcblock_create, sp_dcblock_init, sp_dcblock_destroy);
    auto& blockers = m.modules;
    measure(state, [&](Block& b) {
        float in[2] = {blockers[0]->inputs, blockers[1]->inputs};
        float out[2] = {blockers[0]->outputs, blockers[1]->outputs};
        for (uint32_t i = 0; i < kBlock; ++i)
            for (int ch = 0; ch < 2; ++ch)
                b.output[ch][i] = sp_dcblock_step(blockers[ch]->gain, &in[ch], &out[ch], b.input[ch][i]);
        for (int ch = 0; ch < 2; ++ch) {
            blockers[ch]->inputs = in[ch];
            blockers[ch]->outputs = out[ch];
        }
    });
}
BENCHMARK(Chain_Soundpipe_DcblockBlock);

// The panner's use while gliding: a new position every frame, so the gains are recomputed every frame.
void Chain_Soundpipe_Panst(benchmark::State& state) {
    SoundpipeContext c;
    sp_panst* panner = nullptr;
    sp_panst_create(&panner);
    sp_panst_init(c.sp, panner);
    float pan = -1;
    measure(state, [&](Block& b) {
        for (uint32_t i = 0; i < kBlock; ++i) {
            pan = pan > 1 ? -1 : pan + 1e-4f;
            panner->pan = pan;
            float l = b.input[0][i], r = b.input[1][i];
            sp_panst_compute(c.sp, panner, &l, &r, &b.output[0][i], &b.output[1][i]);
        }
    });
    sp_panst_destroy(&panner);
}
BENCHMARK(Chain_Soundpipe_Panst);

// The filter modules, one object per channel with their fields written every frame as the filter kernels write
// them, beside a plain direct-form biquad over the same block: the filter family's reference.

// A direct-form I biquad (a Butterworth low-pass at 1 kHz), inline: what any second-order filter costs at least.
void Chain_FilterReference_Biquad(benchmark::State& state) {
    const double w = std::tan(std::numbers::pi * 1000 / kRate);
    const double n = 1 / (1 + std::numbers::sqrt2 * w + w * w);
    const float b0 = float(w * w * n), b1 = 2 * b0, b2 = b0;
    const float a1 = float(2 * (w * w - 1) * n), a2 = float((1 - std::numbers::sqrt2 * w + w * w) * n);
    std::array<std::array<float, 4>, 2> z{};
    measure(state, [&](Block& b) {
        for (int ch = 0; ch < 2; ++ch) {
            auto& s = z[ch];
            for (uint32_t i = 0; i < kBlock; ++i) {
                const float x = b.input[ch][i];
                const float y = b0 * x + b1 * s[0] + b2 * s[1] - a1 * s[2] - a2 * s[3];
                s[1] = s[0];
                s[0] = x;
                s[3] = s[2];
                s[2] = y;
                b.output[ch][i] = y;
            }
        }
    });
}
BENCHMARK(Chain_FilterReference_Biquad);

// Runs `Module` on both channels, with `set` writing its fields every frame.
template <typename Module, typename Set>
void run(benchmark::State& state, int (*create)(Module**), int (*init)(sp_data*, Module*),
         int (*compute)(sp_data*, Module*, SPFLOAT*, SPFLOAT*), int (*destroy)(Module**), Set set) {
    SoundpipeContext c;
    std::array<Module*, 2> modules{};
    for (auto& m : modules) {
        create(&m);
        init(c.sp, m);
    }
    measure(state, [&](Block& b) {
        for (uint32_t i = 0; i < kBlock; ++i) {
            for (int ch = 0; ch < 2; ++ch) {
                set(modules[ch]);
                float x = b.input[ch][i];
                compute(c.sp, modules[ch], &x, &b.output[ch][i]);
            }
        }
    });
    for (auto& m : modules) destroy(&m);
}

#define FILTER_BENCH(name, ...)                                                                                  \
    void Chain_Soundpipe_##name(benchmark::State& state) {                                                       \
        run<sp_##name>(state, sp_##name##_create, sp_##name##_init, sp_##name##_compute, sp_##name##_destroy,    \
                       [](sp_##name* m) { __VA_ARGS__; });                                                       \
    }                                                                                                            \
    BENCHMARK(Chain_Soundpipe_##name)

FILTER_BENCH(moogladder, m->freq = 1000, m->res = 0.5f);
FILTER_BENCH(wpkorg35, m->cutoff = 1000 - 0.0001f, m->res = 1, m->saturation = 1);
FILTER_BENCH(tbvcf, m->fco = 500, m->res = 0.5f, m->dist = 2, m->asym = 0.5f);
FILTER_BENCH(lpf18, m->dist = 0.5f, m->cutoff = 1500, m->res = 0.5f);
FILTER_BENCH(reson, m->freq = 4000, m->bw = 1000);
FILTER_BENCH(tone, m->hp = 1000);
FILTER_BENCH(atone, m->hp = 1000);
FILTER_BENCH(pareq, m->fc = 1000, m->v = 2, m->q = 0.707f);
FILTER_BENCH(eqfil, m->freq = 1000, m->bw = 100, m->gain = 10);
FILTER_BENCH(butlp, m->freq = 1000);
FILTER_BENCH(buthp, m->freq = 500);
FILTER_BENCH(butbp, m->freq = 2000, m->bw = 100);
FILTER_BENCH(butbr, m->freq = 3000, m->bw = 2000);
FILTER_BENCH(fofilt, m->freq = 1000, m->atk = 0.007f, m->dec = 0.04f);
FILTER_BENCH(mode, m->freq = 500, m->q = 50);
FILTER_BENCH(streson, m->freq = 100, m->fdbgain = 0.95f);

// The balancer's and the frequency tracker's modules, each beside the plain work at its heart: two one-pole
// power followers for bal, one real FFT of the window per hop for ptrack.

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
    SoundpipeContext c;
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
    SoundpipeContext c;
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
