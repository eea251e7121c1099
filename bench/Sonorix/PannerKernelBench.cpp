// Cost of the panner's kernel per stereo frame in 512-frame render calls (processWithEvents, separate input and
// output buffers), with a plain stereo copy between the same buffers measured in the same run as the reference.
// Counters: "ns/frame" and "x copy" (the ratio). The platform's delay unit that the delay node wraps is measured
// in BuiltInEffectsBench (BM_BuiltInUnit_Delay, set up as the instrument uses it).

#include "SXPannerDSP.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kBlock = 512;
constexpr double kRate = 48000;

struct StereoBuffers {
    StereoBuffers() : in(2), out(2) {
        for (uint32_t i = 0; i < kBlock; ++i) {
            inLeft[i] = 0.9f * float(std::sin(2 * M_PI * 55 * i / kRate));
            inRight[i] = -inLeft[i];
        }
        in.list()->mBuffers[0] = {1, kBlock * 4, inLeft.data()};
        in.list()->mBuffers[1] = {1, kBlock * 4, inRight.data()};
        out.list()->mBuffers[0] = {1, kBlock * 4, outLeft.data()};
        out.list()->mBuffers[1] = {1, kBlock * 4, outRight.data()};
    }
    std::vector<float> inLeft = std::vector<float>(kBlock), inRight = std::vector<float>(kBlock);
    std::vector<float> outLeft = std::vector<float>(kBlock), outRight = std::vector<float>(kBlock);
    AudioBufferListStorage in, out;
};

double copyNanoseconds = 0;

double run(benchmark::State& state, StereoBuffers& buffers, const std::function<void()>& renderBlock) {
    const auto start = std::chrono::steady_clock::now();
    int64_t blocks = 0;
    for (auto _ : state) {
        renderBlock();
        benchmark::DoNotOptimize(buffers.outLeft.data());
        benchmark::DoNotOptimize(buffers.outRight.data());
        benchmark::ClobberMemory();
        ++blocks;
    }
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    const double nsPerFrame = elapsed.count() / (double(blocks) * kBlock);
    state.counters["ns/frame"] = nsPerFrame;
    if (copyNanoseconds > 0) state.counters["x copy"] = nsPerFrame / copyNanoseconds;
    state.SetItemsProcessed(blocks * kBlock);
    return nsPerFrame;
}

void BM_PannerKernel_Reference_StereoCopy(benchmark::State& state) {
    StereoBuffers b;
    copyNanoseconds = run(state, b, [&] {
        std::memcpy(b.outLeft.data(), b.inLeft.data(), kBlock * 4);
        std::memcpy(b.outRight.data(), b.inRight.data(), kBlock * 4);
    });
    state.counters["x copy"] = 1.0;
}
BENCHMARK(BM_PannerKernel_Reference_StereoCopy);

// `glide`: a new target every call, so the gains are recomputed at every eighth frame.
void runPanner(benchmark::State& state, bool glide, bool started) {
    StereoBuffers b;
    std::unique_ptr<SXPannerDSP> dsp(static_cast<SXPannerDSP*>(createPannerDSP(2, kRate)));
    dsp->setBuffers(b.in.list(), b.out.list());
    dsp->setParameter(SXPannerDSP::panAddress, 0.3f, true);
    if (!started) dsp->stop();
    AudioTimeStamp timestamp{};
    bool right = false;
    run(state, b, [&] {
        if (glide) dsp->setParameter(SXPannerDSP::panAddress, (right = !right) ? 0.9f : -0.9f, false);
        dsp->processWithEvents(&timestamp, kBlock, nullptr);
        timestamp.mSampleTime += kBlock;
    });
}

void BM_PannerKernel_Steady(benchmark::State& state) { runPanner(state, false, true); }
BENCHMARK(BM_PannerKernel_Steady);

void BM_PannerKernel_Gliding(benchmark::State& state) { runPanner(state, true, true); }
BENCHMARK(BM_PannerKernel_Gliding);

void BM_PannerKernel_Stopped(benchmark::State& state) { runPanner(state, false, false); }
BENCHMARK(BM_PannerKernel_Stopped);

}  // namespace
