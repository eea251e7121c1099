#pragma once

// The one measure of the instrument chain's benchmarks: each processes 512-frame stereo blocks of a loud bass tone
// and reports its cost as "ns/frame" (per stereo frame) and "x copy", its ratio to a plain copy of the same block.
// The copy is the run's single reference: "Chain_Reference_StereoCopy" is registered before every benchmark of a
// file that includes this header, so it runs first; a run filtered without it measures the same copy once on its own.

#include "AUAudioUnit.h"
#include "AudioDevice.h"
#include "AURenderEvent.h"
#include "CoreAudioTypes.h"
#include "NullAudioDevice.h"
#include "SXManager.h"
#include "SXSettings.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace StereoFrameBench {

constexpr uint32_t kBlock = 512;
constexpr double kRate = 44100;

// A loud 55 Hz tone (the right channel inverted), so that compressors and clippers work; output memory beside it.
struct Block {
    Block() : input(2, std::vector<float>(kBlock)), output(2, std::vector<float>(kBlock)), in(2), out(2) {
        for (uint32_t i = 0; i < kBlock; ++i) {
            input[0][i] = 0.9f * float(std::sin(2 * M_PI * 55 * i / kRate));
            input[1][i] = -input[0][i];
        }
    }
    // The lists point at the block's memory again at every call: a render may have moved the pointers.
    AudioBufferList* inList() {
        for (UInt32 c = 0; c < 2; ++c) in.list()->mBuffers[c] = {1, kBlock * sizeof(float), input[c].data()};
        return in.list();
    }
    AudioBufferList* outList() {
        for (UInt32 c = 0; c < 2; ++c) out.list()->mBuffers[c] = {1, kBlock * sizeof(float), output[c].data()};
        return out.list();
    }
    // Copies the input into the list's buffers: the reference's work, and a render's input pull.
    void copyInto(AudioBufferList* to) const {
        for (UInt32 c = 0; c < 2; ++c) std::memcpy(to->mBuffers[c].mData, input[c].data(), kBlock * sizeof(float));
    }

    std::vector<std::vector<float>> input, output;
    AudioBufferListStorage in, out;
};

inline void copyBlock(Block& block) { block.copyInto(block.outList()); }

// ns per stereo frame of `processBlock` over the state's iterations.
inline double nanosecondsPerFrame(benchmark::State& state, Block& block,
                                  const std::function<void(Block&)>& processBlock) {
    int64_t blocks = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        processBlock(block);
        benchmark::DoNotOptimize(block.output[0].data());
        benchmark::DoNotOptimize(block.output[1].data());
        benchmark::ClobberMemory();
        ++blocks;
    }
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    state.SetItemsProcessed(blocks * kBlock);
    return blocks ? elapsed.count() / (double(blocks) * kBlock) : 0.0;
}

// The reference figure of this run; 0 until measured.
inline double referenceNanoseconds = 0;

// A run filtered without the reference benchmark measures the copy here, once, in the same way.
inline double referenceNanosecondsPerFrame() {
    if (referenceNanoseconds > 0) return referenceNanoseconds;
    Block block;
    constexpr int kRounds = 100000;
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < kRounds; ++r) {
        copyBlock(block);
        benchmark::DoNotOptimize(block.output[0].data());
        benchmark::DoNotOptimize(block.output[1].data());
        benchmark::ClobberMemory();
    }
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    return referenceNanoseconds = elapsed.count() / (double(kRounds) * kBlock);
}

// Runs the benchmark on a fresh block and sets its two counters.
inline void measure(benchmark::State& state, const std::function<void(Block&)>& processBlock) {
    Block block;
    const double ns = nanosecondsPerFrame(state, block, processBlock);
    state.counters["ns/frame"] = ns;
    state.counters["x copy"] = ns / referenceNanosecondsPerFrame();
}

inline void referenceStereoCopy(benchmark::State& state) {
    Block block;
    referenceNanoseconds = nanosecondsPerFrame(state, block, copyBlock);
    state.counters["ns/frame"] = referenceNanoseconds;
    state.counters["x copy"] = 1.0;
}

inline benchmark::internal::Benchmark* const reference =
    benchmark::RegisterBenchmark("Chain_Reference_StereoCopy", referenceStereoCopy);

// A render pull that hands the block's input to a unit.
inline AURenderPullInputBlock pullFrom(Block*& current) {
    return [&current](AudioUnitRenderActionFlags*, const AudioTimeStamp*, AUAudioFrameCount, int64_t,
                      AudioBufferList* in) -> OSStatus {
        current->copyInto(in);
        return noErr;
    };
}

// Measures a unit's whole render call on the blocks: allocates its render resources, lets `configure` set it
// up, renders block after block through its render block with the block's input pulled in, deallocates.
inline void measureUnitRender(benchmark::State& state, AUAudioUnit& unit,
                              const std::function<void()>& configure = nullptr) {
    unit.setMaximumFramesToRender(kBlock);
    unit.allocateRenderResources();
    if (configure) configure();
    auto render = unit.renderBlock();
    Block* current = nullptr;
    auto pull = pullFrom(current);
    AudioTimeStamp timestamp{};
    measure(state, [&](Block& b) {
        current = &b;
        AudioUnitRenderActionFlags flags = 0;
        render(&flags, &timestamp, kBlock, 0, b.outList(), pull);
        timestamp.mSampleTime += kBlock;
    });
    unit.deallocateRenderResources();
}

// The framework's engine manager on a null device that renders only when asked, logging off.
struct FrameworkSession {
    FrameworkSession() {
        SXSettings::restoreDefaults();
        SXSettings::setEnableLogging(false);
        AudioDevice::setDefaultFactory([] {
            auto device = std::make_shared<NullAudioDevice>();
            device->setManualPumping(true);
            return device;
        });
        SXManager::resetForTesting();
    }
    ~FrameworkSession() {
        SXManager::resetForTesting();
        AudioDevice::setDefaultFactory(nullptr);
        SXSettings::restoreDefaults();
    }
};

}  // namespace StereoFrameBench
