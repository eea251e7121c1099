// Cost of each Soundpipe module and each built-in effect unit per stereo frame, in 512-frame blocks, with a plain
// stereo copy measured in the same run as the reference. Counters: "ns/frame" and "x copy" (the ratio).

#include "BuiltInDelay.h"
#include "BuiltInDistortion.h"
#include "BuiltInDynamicsProcessor.h"
#include "BuiltInLowPass.h"
#include "soundpipe.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace {

constexpr uint32_t kBlock = 512;
constexpr double kRate = 48000;

// A stereo block of a loud bass tone, so that compressors and clippers work.
struct StereoBlock {
    StereoBlock() : left(kBlock), right(kBlock), outLeft(kBlock), outRight(kBlock) {
        for (uint32_t i = 0; i < kBlock; ++i) {
            left[i] = 0.9f * std::sin(2.0f * 3.14159265f * 55.0f * static_cast<float>(i) / static_cast<float>(kRate));
            right[i] = -left[i];
        }
        in = {left.data(), right.data()};
        out = {outLeft.data(), outRight.data()};
    }
    std::vector<float> left, right, outLeft, outRight;
    std::array<const float*, 2> in{};
    std::array<float*, 2> out{};
};

void copyBlock(StereoBlock& b) {
    std::memcpy(b.out[0], b.in[0], kBlock * sizeof(float));
    std::memcpy(b.out[1], b.in[1], kBlock * sizeof(float));
}

// ns per stereo frame of a plain copy: the reference benchmark's figure, or when that one was filtered out of
// the run, a measurement of its own.
double measuredCopyNanoseconds = 0;

double copyNanosecondsPerFrame() {
    if (measuredCopyNanoseconds > 0) return measuredCopyNanoseconds;
    static const double value = [] {
        StereoBlock block;
        constexpr int kRounds = 200000;
        const auto start = std::chrono::steady_clock::now();
        for (int r = 0; r < kRounds; ++r) {
            copyBlock(block);
            benchmark::DoNotOptimize(block.outLeft.data());
            benchmark::DoNotOptimize(block.outRight.data());
            benchmark::ClobberMemory();
        }
        const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
        return elapsed.count() / (static_cast<double>(kRounds) * kBlock);
    }();
    return value;
}

double runBlocks(benchmark::State& state, const std::function<void(StereoBlock&)>& processBlock) {
    StereoBlock block;
    const auto start = std::chrono::steady_clock::now();
    int64_t blocks = 0;
    for (auto _ : state) {
        processBlock(block);
        benchmark::DoNotOptimize(block.outLeft.data());
        benchmark::ClobberMemory();
        ++blocks;
    }
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    const double nsPerFrame = elapsed.count() / (static_cast<double>(blocks) * kBlock);
    state.counters["ns/frame"] = nsPerFrame;
    state.counters["x copy"] = nsPerFrame / copyNanosecondsPerFrame();
    state.SetItemsProcessed(blocks * kBlock);
    return nsPerFrame;
}

struct Context {
    Context() {
        sp_create(&sp);
        sp->sr = static_cast<int>(kRate);
        sp->nchan = 2;
    }
    ~Context() { sp_destroy(&sp); }
    sp_data* sp = nullptr;
};

void BM_Reference_StereoCopy(benchmark::State& state) {
    measuredCopyNanoseconds = runBlocks(state, copyBlock);
    state.counters["x copy"] = 1.0;
}
BENCHMARK(BM_Reference_StereoCopy);

// The tremolo's use: one oscillator step per channel per frame on a 4096-entry table, multiplying the input.
void BM_Soundpipe_Osc(benchmark::State& state) {
    Context c;
    sp_ftbl* table = nullptr;
    sp_ftbl_create(c.sp, &table, 4096);
    sp_gen_sine(c.sp, table);
    sp_osc* osc = nullptr;
    sp_osc_create(&osc);
    sp_osc_init(c.sp, osc, table, 0);
    osc->freq = 5;
    osc->amp = 1;
    runBlocks(state, [&](StereoBlock& b) {
        for (uint32_t i = 0; i < kBlock; ++i) {
            for (int ch = 0; ch < 2; ++ch) {
                float m = 0;
                sp_osc_compute(c.sp, osc, nullptr, &m);
                b.out[ch][i] = (1.0f - m) * b.in[ch][i];
            }
        }
    });
    sp_osc_destroy(&osc);
    sp_ftbl_destroy(&table);
}
BENCHMARK(BM_Soundpipe_Osc);

void BM_Soundpipe_Rms(benchmark::State& state) {
    Context c;
    std::array<sp_rms*, 2> rms{};
    for (auto& r : rms) {
        sp_rms_create(&r);
        sp_rms_init(c.sp, r);
    }
    runBlocks(state, [&](StereoBlock& b) {
        for (uint32_t i = 0; i < kBlock; ++i) {
            for (int ch = 0; ch < 2; ++ch) {
                float x = b.in[ch][i];
                sp_rms_compute(c.sp, rms[ch], &x, &b.out[ch][i]);
            }
        }
    });
    for (auto& r : rms) sp_rms_destroy(&r);
}
BENCHMARK(BM_Soundpipe_Rms);

void BM_Soundpipe_Dcblock(benchmark::State& state) {
    Context c;
    std::array<sp_dcblock*, 2> blockers{};
    for (auto& d : blockers) {
        sp_dcblock_create(&d);
        sp_dcblock_init(c.sp, d);
    }
    runBlocks(state, [&](StereoBlock& b) {
        for (uint32_t i = 0; i < kBlock; ++i) {
            for (int ch = 0; ch < 2; ++ch) {
                float x = b.in[ch][i];
                sp_dcblock_compute(c.sp, blockers[ch], &x, &b.out[ch][i]);
            }
        }
    });
    for (auto& d : blockers) sp_dcblock_destroy(&d);
}
BENCHMARK(BM_Soundpipe_Dcblock);

// The panner's use: a new position every frame (a ramp), so the gains are recomputed every frame.
void BM_Soundpipe_Panst(benchmark::State& state) {
    Context c;
    sp_panst* panner = nullptr;
    sp_panst_create(&panner);
    sp_panst_init(c.sp, panner);
    float pan = -1;
    runBlocks(state, [&](StereoBlock& b) {
        for (uint32_t i = 0; i < kBlock; ++i) {
            pan = pan > 1 ? -1 : pan + 1e-4f;
            panner->pan = pan;
            float l = b.in[0][i], r = b.in[1][i];
            sp_panst_compute(c.sp, panner, &l, &r, &b.out[0][i], &b.out[1][i]);
        }
    });
    sp_panst_destroy(&panner);
}
BENCHMARK(BM_Soundpipe_Panst);

void runUnit(benchmark::State& state, BuiltInEffect& unit) {
    unit.prepare(kRate, kBlock, 2);
    runBlocks(state, [&](StereoBlock& b) { unit.process(b.in.data(), b.out.data(), kBlock); });
}

// Every stage busy: the unit's defaults plus the ring modulator and rounding.
void BM_BuiltIn_Distortion_AllStages(benchmark::State& state) {
    BuiltInDistortion unit;
    unit.setParameter(BuiltInDistortion::RingModMix, 50);
    unit.setParameter(BuiltInDistortion::Rounding, 80);
    runUnit(state, unit);
}
BENCHMARK(BM_BuiltIn_Distortion_AllStages);

// As the instrument's decimators set it up: delay, polynomial and ring modulation mixes at 0.
void BM_BuiltIn_Distortion_AsDecimator(benchmark::State& state) {
    BuiltInDistortion unit;
    unit.setParameter(BuiltInDistortion::Decimation, 3.33f);
    unit.setParameter(BuiltInDistortion::FinalMix, 100);
    unit.setParameter(BuiltInDistortion::PolynomialMix, 0);
    unit.setParameter(BuiltInDistortion::RingModMix, 0);
    unit.setParameter(BuiltInDistortion::DelayMix, 0);
    runUnit(state, unit);
}
BENCHMARK(BM_BuiltIn_Distortion_AsDecimator);

void BM_BuiltIn_LowPass(benchmark::State& state) {
    BuiltInLowPass unit;
    unit.setParameter(BuiltInLowPass::CutoffFrequency, 800);
    unit.setParameter(BuiltInLowPass::Resonance, 12);
    runUnit(state, unit);
}
BENCHMARK(BM_BuiltIn_LowPass);

// Compressing all the time (the tone is far above the threshold), the costlier path.
void BM_BuiltIn_DynamicsProcessor(benchmark::State& state) {
    BuiltInDynamicsProcessor unit;
    unit.setParameter(BuiltInDynamicsProcessor::Threshold, -20);
    unit.setParameter(BuiltInDynamicsProcessor::HeadRoom, 6);
    unit.setParameter(BuiltInDynamicsProcessor::MasterGain, 20);
    runUnit(state, unit);
}
BENCHMARK(BM_BuiltIn_DynamicsProcessor);

void BM_BuiltIn_Delay(benchmark::State& state) {
    BuiltInDelay unit;
    unit.setParameter(BuiltInDelay::DelayTime, 0.04f);
    unit.setParameter(BuiltInDelay::Feedback, 50);
    unit.setParameter(BuiltInDelay::WetDryMix, 100);
    runUnit(state, unit);
}
BENCHMARK(BM_BuiltIn_Delay);

}  // namespace
