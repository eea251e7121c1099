// Cost of the tremolo kernel per stereo frame in 512-frame render calls (table oscillator stepped once per
// channel and frame, ramps stepped every eighth frame), with a plain stereo copy of the same block measured in
// the same run as the reference. Counters: "ns/frame" and "x copy" (the ratio). The decimator has no kernel:
// its cost is the built-in distortion unit's ("BM_BuiltInUnit_Distortion_AsDecimator").
#include "SXTable.h"
#include "SXTremoloDSP.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kBlock = 512;

struct StereoBlock {
    StereoBlock() : input(2, std::vector<float>(kBlock)), output(2, std::vector<float>(kBlock)), in(2), out(2) {
        for (uint32_t i = 0; i < kBlock; ++i) {
            input[0][i] = 0.9f * float(std::sin(2 * M_PI * 55 * i / 44100.0));
            input[1][i] = -input[0][i];
        }
        for (UInt32 c = 0; c < 2; ++c) {
            in.list()->mBuffers[c] = {1, kBlock * sizeof(float), input[c].data()};
            out.list()->mBuffers[c] = {1, kBlock * sizeof(float), output[c].data()};
        }
    }
    std::vector<std::vector<float>> input, output;
    AudioBufferListStorage in, out;
};

double copyNanoseconds = 0;

double measure(benchmark::State& state, const std::function<void(StereoBlock&)>& processBlock) {
    StereoBlock block;
    int64_t blocks = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        processBlock(block);
        benchmark::DoNotOptimize(block.output[0].data());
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

void BM_TremoloKernel_Reference_StereoCopy(benchmark::State& state) {
    copyNanoseconds = measure(state, [](StereoBlock& b) {
        for (int c = 0; c < 2; ++c) std::memcpy(b.output[c].data(), b.input[c].data(), kBlock * sizeof(float));
    });
    state.counters["x copy"] = 1.0;
}
BENCHMARK(BM_TremoloKernel_Reference_StereoCopy);

// The node's default set-up: a 4096-entry positive sine, 10 Hz, full depth, with a depth ramp running.
void BM_TremoloKernel(benchmark::State& state) {
    std::unique_ptr<SXTremoloDSP> dsp(static_cast<SXTremoloDSP*>(createTremoloDSP(2, 44100)));
    const SXTable table(SXTableType::positiveSine, 0, 4096);
    dsp->setupWaveform(uint32_t(table.count()));
    for (int64_t i = 0; i < table.count(); ++i) dsp->setWaveformValue(uint32_t(i), table[i]);
    dsp->init(2, 44100);
    AudioTimeStamp timestamp{};
    bool deep = false;
    measure(state, [&](StereoBlock& b) {
        dsp->setBuffers(b.in.list(), b.out.list());
        dsp->setParameter(SXTremoloDSP::depthAddress, deep ? 1.0f : 0.5f, false);
        deep = !deep;
        dsp->processWithEvents(&timestamp, kBlock, nullptr);
        timestamp.mSampleTime += kBlock;
    });
}
BENCHMARK(BM_TremoloKernel);

}  // namespace
