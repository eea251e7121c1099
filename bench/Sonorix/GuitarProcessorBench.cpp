// Cost of the guitar-amp processor per stereo frame in 512-frame blocks: its kernel alone (six rampers and six
// equaliser designs every frame, then saturation and filtering), and its unit's whole render call (input pull,
// parameter events, kernel), each against a plain stereo copy measured in the same run.
// Counters: "ns/frame" and "x copy" (the ratio).

#include "KernelBuffers.h"
#include "SXRhinoGuitarProcessor.h"
#include "SXRhinoGuitarProcessorAudioUnit.h"
#include "SXRhinoGuitarProcessorDSPKernel.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>

namespace {

constexpr uint32_t kBlock = 512;
constexpr double kRate = 48000;

struct Block {
    Block() : buffers(2, kBlock) {
        for (uint32_t i = 0; i < kBlock; ++i) {
            buffers.in[0][i] = 0.9f * float(std::sin(2 * M_PI * 55 * i / kRate));
            buffers.in[1][i] = -buffers.in[0][i];
        }
    }
    KernelBuffers buffers;
};

double copyNanoseconds = 0;

double run(benchmark::State& state, const std::function<void(Block&)>& processBlock) {
    Block block;
    const auto start = std::chrono::steady_clock::now();
    int64_t blocks = 0;
    for (auto _ : state) {
        processBlock(block);
        benchmark::DoNotOptimize(block.buffers.out[0].data());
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

void BM_GuitarProcessor_Reference_StereoCopy(benchmark::State& state) {
    copyNanoseconds = run(state, [](Block& b) {
        for (int c = 0; c < 2; ++c) std::memcpy(b.buffers.out[c].data(), b.buffers.in[c].data(), kBlock * sizeof(float));
    });
    state.counters["x copy"] = 1.0;
}
BENCHMARK(BM_GuitarProcessor_Reference_StereoCopy);

void BM_GuitarProcessor_Kernel(benchmark::State& state) {
    SXRhinoGuitarProcessorDSPKernel kernel;
    kernel.init(2, kRate);
    kernel.reset();
    kernel.setDistortion(6);
    bool buffersSet = false;
    run(state, [&](Block& b) {
        if (!buffersSet) kernel.setBuffers(b.buffers.inList(), b.buffers.outList()), buffersSet = true;
        kernel.processWithEvents(nullptr, kBlock, nullptr);
    });
}
BENCHMARK(BM_GuitarProcessor_Kernel);

void BM_GuitarProcessor_Unit(benchmark::State& state) {
    auto unit = std::make_shared<SXRhinoGuitarProcessorAudioUnit>(SXRhinoGuitarProcessor::ComponentDescription(), 0);
    unit->setMaximumFramesToRender(kBlock);
    unit->allocateRenderResources();
    unit->setDistortion(6);
    AudioTimeStamp ts;
    ts.mSampleTime = 0;
    run(state, [&](Block& b) {
        auto pull = [&b](AudioUnitRenderActionFlags*, const AudioTimeStamp*, AUAudioFrameCount n, int64_t,
                         AudioBufferList* list) -> OSStatus {
            for (UInt32 c = 0; c < list->mNumberBuffers; ++c)
                std::memcpy(list->mBuffers[c].mData, b.buffers.in[c].data(), n * sizeof(float));
            return noErr;
        };
        AudioUnitRenderActionFlags flags = 0;
        unit->render(&flags, &ts, kBlock, 0, b.buffers.outList(), pull);
        ts.mSampleTime += kBlock;
    });
}
BENCHMARK(BM_GuitarProcessor_Unit);

}  // namespace
