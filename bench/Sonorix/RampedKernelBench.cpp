// The cost of ramping a kernel parameter: the test gain kernel rendering 512 stereo frames per call with its
// gain ramp running (a new target every call, so every 8th frame computes a ramp value) against the same
// kernel with its gain fixed (the reference). Compare the two benchmarks' time per frame in one run.
#include "TestGainGeneratorUnit.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr uint32_t kFrames = 512;

struct KernelRig {
    KernelRig() : dsp(static_cast<TestGainDSP*>(createTestGainDSP(2, 44100))), out(2) {
        dsp->setParameter(TestGainDSP::rampDurationAddress, 1.0f, true);
        out.list()->mBuffers[0] = {1, kFrames * 4, left.data()};
        out.list()->mBuffers[1] = {1, kFrames * 4, right.data()};
        dsp->setBuffers(nullptr, out.list());
    }
    void render() {
        dsp->processWithEvents(&ts, kFrames, nullptr);
        ts.mSampleTime += kFrames;
    }
    std::unique_ptr<TestGainDSP> dsp;
    std::vector<float> left = std::vector<float>(kFrames), right = std::vector<float>(kFrames);
    AudioBufferListStorage out;
    AudioTimeStamp ts;
};

void RampedKernel_Fixed(benchmark::State& state) {
    KernelRig rig;
    rig.dsp->setParameter(TestGainDSP::gainAddress, 0.5f, true);
    for (auto _ : state) {
        rig.render();
        benchmark::DoNotOptimize(rig.left.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
}
BENCHMARK(RampedKernel_Fixed);

void RampedKernel_Ramping(benchmark::State& state) {
    KernelRig rig;
    bool up = false;
    for (auto _ : state) {
        rig.dsp->setParameter(TestGainDSP::gainAddress, up ? 0.9f : 0.1f, false);
        up = !up;
        rig.render();
        benchmark::DoNotOptimize(rig.left.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
}
BENCHMARK(RampedKernel_Ramping);

}  // namespace
