// Cost of each Soundpipe module the chain's kernels call, used as they use it, per stereo frame (see
// StereoFrameBench.h for the measure and its reference).

#include "StereoFrameBench.h"
#include "soundpipe.h"

#include <array>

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

// The tremolo's use: one oscillator step per channel and frame on a 4096-entry table, multiplying the input.
void Chain_Soundpipe_Osc(benchmark::State& state) {
    Context c;
    sp_ftbl* table = nullptr;
    sp_ftbl_create(c.sp, &table, 4096);
    sp_gen_sine(c.sp, table);
    sp_osc* osc = nullptr;
    sp_osc_create(&osc);
    sp_osc_init(c.sp, osc, table, 0);
    osc->freq = 5;
    osc->amp = 1;
    measure(state, [&](Block& b) {
        for (uint32_t i = 0; i < kBlock; ++i) {
            for (int ch = 0; ch < 2; ++ch) {
                float m = 0;
                sp_osc_compute(c.sp, osc, nullptr, &m);
                b.output[ch][i] = (1.0f - m) * b.input[ch][i];
            }
        }
    });
    sp_osc_destroy(&osc);
    sp_ftbl_destroy(&table);
}
BENCHMARK(Chain_Soundpipe_Osc);

void Chain_Soundpipe_Rms(benchmark::State& state) {
    Context c;
    std::array<sp_rms*, 2> rms{};
    for (auto& r : rms) {
        sp_rms_create(&r);
        sp_rms_init(c.sp, r);
    }
    measure(state, [&](Block& b) {
        for (uint32_t i = 0; i < kBlock; ++i) {
            for (int ch = 0; ch < 2; ++ch) {
                float x = b.input[ch][i];
                sp_rms_compute(c.sp, rms[ch], &x, &b.output[ch][i]);
            }
        }
    });
    for (auto& r : rms) sp_rms_destroy(&r);
}
BENCHMARK(Chain_Soundpipe_Rms);

void Chain_Soundpipe_Dcblock(benchmark::State& state) {
    Context c;
    std::array<sp_dcblock*, 2> blockers{};
    for (auto& d : blockers) {
        sp_dcblock_create(&d);
        sp_dcblock_init(c.sp, d);
    }
    measure(state, [&](Block& b) {
        for (uint32_t i = 0; i < kBlock; ++i) {
            for (int ch = 0; ch < 2; ++ch) {
                float x = b.input[ch][i];
                sp_dcblock_compute(c.sp, blockers[ch], &x, &b.output[ch][i]);
            }
        }
    });
    for (auto& d : blockers) sp_dcblock_destroy(&d);
}
BENCHMARK(Chain_Soundpipe_Dcblock);

// The panner's use while gliding: a new position every frame, so the gains are recomputed every frame.
void Chain_Soundpipe_Panst(benchmark::State& state) {
    Context c;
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

}  // namespace
