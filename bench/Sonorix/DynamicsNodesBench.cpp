// Cost per stereo frame, in 512-frame blocks, of the amplitude tracker (its kernel alone, and its unit's render
// path: the pull into its input bus, the kernel, the pass-through) and of the compressor node in an offline
// engine (its four mixers and the dynamics processor, fed by a test generator), with a plain stereo copy
// measured in the same run as the reference. The engine figures come with the same engine rendering the
// generator alone, so the difference is the node's own cost. Counters: "ns/frame" and "x copy".

#include "AVAudioEngine.h"
#include "AudioDevice.h"
#include "NullAudioDevice.h"
#include "OfflineChainRig.h"
#include "SXAmplitudeTracker.h"
#include "SXAmplitudeTrackerDSPKernel.h"
#include "SXCompressor.h"
#include "SXManager.h"
#include "SXSettings.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace {

constexpr uint32_t kBlock = 512;
constexpr double kRate = 44100;

struct Block {
    Block() : input(2, std::vector<float>(kBlock)), output(2, std::vector<float>(kBlock)), in(2), out(2) {
        for (uint32_t i = 0; i < kBlock; ++i) {
            input[0][i] = 0.9f * float(std::sin(2 * M_PI * 55 * i / kRate));
            input[1][i] = -input[0][i];
        }
        for (UInt32 c = 0; c < 2; ++c) in.list()->mBuffers[c] = {1, kBlock * sizeof(float), input[c].data()};
    }
    AudioBufferList* outputList() {
        for (UInt32 c = 0; c < 2; ++c) out.list()->mBuffers[c] = {1, kBlock * sizeof(float), output[c].data()};
        return out.list();
    }
    void copy(AudioBufferList* to) {
        for (UInt32 c = 0; c < 2; ++c) std::memcpy(to->mBuffers[c].mData, input[c].data(), kBlock * sizeof(float));
    }
    std::vector<std::vector<float>> input, output;
    AudioBufferListStorage in, out;
};

double copyNanoseconds = 0;

double run(benchmark::State& state, const std::function<void(Block&)>& processBlock) {
    Block block;
    const auto start = std::chrono::steady_clock::now();
    int64_t blocks = 0;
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

void BM_Dynamics_Reference_StereoCopy(benchmark::State& state) {
    copyNanoseconds = run(state, [](Block& b) { b.copy(b.outputList()); });
    state.counters["x copy"] = 1.0;
}
BENCHMARK(BM_Dynamics_Reference_StereoCopy);

void BM_Dynamics_AmplitudeTrackerKernel(benchmark::State& state) {
    SXAmplitudeTrackerDSPKernel kernel;
    kernel.init(2, kRate);
    kernel.setMode(int32_t(state.range(0)));
    AudioTimeStamp timestamp{};
    run(state, [&](Block& b) {
        kernel.setBuffers(b.in.list(), b.outputList());
        kernel.processWithEvents(&timestamp, kBlock, nullptr);
        timestamp.mSampleTime += kBlock;
    });
}
BENCHMARK(BM_Dynamics_AmplitudeTrackerKernel)->ArgName("mode")->Arg(0)->Arg(2);

// Engines and nodes of the framework on a null device that renders only when asked.
struct FrameworkSession {
    FrameworkSession() {
        SXSettings::restoreDefaults();
        SXSettings::setEnableLogging(false);  // the tracker logs when it goes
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

void BM_Dynamics_AmplitudeTrackerUnit(benchmark::State& state) {
    FrameworkSession session;
    auto node = SXAmplitudeTracker::make(nullptr, 10, 1, nullptr);
    auto unit = node->internalAU();
    unit->setMaximumFramesToRender(kBlock);
    unit->allocateRenderResources();
    auto render = unit->renderBlock();
    Block* current = nullptr;
    AURenderPullInputBlock pull = [&current](AudioUnitRenderActionFlags*, const AudioTimeStamp*, AUAudioFrameCount,
                                             int64_t, AudioBufferList* in) -> OSStatus {
        current->copy(in);
        return noErr;
    };
    AudioTimeStamp timestamp{};
    run(state, [&](Block& b) {
        current = &b;
        AudioUnitRenderActionFlags flags = 0;
        render(&flags, &timestamp, kBlock, 0, b.outputList(), pull);
        timestamp.mSampleTime += kBlock;
    });
    unit->deallocateRenderResources();
}
BENCHMARK(BM_Dynamics_AmplitudeTrackerUnit);

// The generator alone (withCompressor 0) and feeding a compressor that works (withCompressor 1).
void BM_Dynamics_CompressorNodeInEngine(benchmark::State& state) {
    FrameworkSession session;
    OfflineChainRig rig;
    auto source = rig.source(0.9f, 55);
    std::shared_ptr<SXCompressor> compressor;
    if (state.range(0)) {
        compressor = SXCompressor::make(source, -20, 6);
        rig.play(compressor);
    } else {
        rig.play(source);
    }
    auto buffer = AVAudioPCMBuffer::make(SXSettings::audioFormat(), kBlock);
    run(state, [&](Block&) { SXManager::engine()->renderOffline(kBlock, *buffer); });
    SXManager::stop();
}
BENCHMARK(BM_Dynamics_CompressorNodeInEngine)->ArgName("withCompressor")->Arg(0)->Arg(1);

}  // namespace
