// Cost of each built-in effect unit per stereo frame through its audio unit render path (the pull of the input
// into the output buffers, parameter events, the effect in place), in 512-frame blocks, with a plain stereo copy
// measured in the same run as the reference. Counters: "ns/frame" and "x copy" (the ratio).

#include "AVAudioUnit.h"
#include "BuiltInDelay.h"
#include "BuiltInDistortion.h"
#include "BuiltInDynamicsProcessor.h"
#include "BuiltInEffectRegistry.h"
#include "BuiltInLowPass.h"
#include "MusicDevice.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t kBlock = 512;
constexpr double kRate = 48000;

// A loud stereo bass tone as the input, and output memory for the render call.
struct Block {
    Block() : input(2, std::vector<float>(kBlock)), output(2, std::vector<float>(kBlock)), list(2) {
        for (uint32_t i = 0; i < kBlock; ++i) {
            input[0][i] = 0.9f * float(std::sin(2 * M_PI * 55 * i / kRate));
            input[1][i] = -input[0][i];
        }
    }
    AudioBufferList* outputList() {
        for (UInt32 c = 0; c < 2; ++c) list.list()->mBuffers[c] = {1, kBlock * sizeof(float), output[c].data()};
        return list.list();
    }
    void copy(AudioBufferList* to) {
        for (UInt32 c = 0; c < 2; ++c) std::memcpy(to->mBuffers[c].mData, input[c].data(), kBlock * sizeof(float));
    }
    std::vector<std::vector<float>> input, output;
    AudioBufferListStorage list;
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

void BM_BuiltInUnit_Reference_StereoCopy(benchmark::State& state) {
    copyNanoseconds = run(state, [](Block& b) { b.copy(b.outputList()); });
    state.counters["x copy"] = 1.0;
}
BENCHMARK(BM_BuiltInUnit_Reference_StereoCopy);

void runUnit(benchmark::State& state, const AudioComponentDescription& description,
             std::vector<std::pair<AudioUnitParameterID, float>> settings) {
    auto node = std::make_shared<AVAudioUnitEffect>(description);
    auto unit = node->auAudioUnit();
    unit->setMaximumFramesToRender(kBlock);
    unit->allocateRenderResources();
    for (auto [id, value] : settings) AudioUnitSetParameter(node->audioUnit(), id, kAudioUnitScope_Global, 0, value, 0);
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

void BM_BuiltInUnit_Distortion_AllStages(benchmark::State& state) {
    runUnit(state, BuiltInEffectRegistry::distortionDescription(),
            {{BuiltInDistortion::RingModMix, 50}, {BuiltInDistortion::Rounding, 80}});
}
BENCHMARK(BM_BuiltInUnit_Distortion_AllStages);

void BM_BuiltInUnit_Distortion_AsDecimator(benchmark::State& state) {
    runUnit(state, BuiltInEffectRegistry::distortionDescription(),
            {{BuiltInDistortion::Decimation, 3.33f},
             {BuiltInDistortion::FinalMix, 100},
             {BuiltInDistortion::PolynomialMix, 0},
             {BuiltInDistortion::RingModMix, 0},
             {BuiltInDistortion::DelayMix, 0}});
}
BENCHMARK(BM_BuiltInUnit_Distortion_AsDecimator);

void BM_BuiltInUnit_LowPass(benchmark::State& state) {
    runUnit(state, BuiltInEffectRegistry::lowPassFilterDescription(),
            {{BuiltInLowPass::CutoffFrequency, 800}, {BuiltInLowPass::Resonance, 12}});
}
BENCHMARK(BM_BuiltInUnit_LowPass);

void BM_BuiltInUnit_DynamicsProcessor(benchmark::State& state) {
    runUnit(state, BuiltInEffectRegistry::dynamicsProcessorDescription(),
            {{BuiltInDynamicsProcessor::Threshold, -20},
             {BuiltInDynamicsProcessor::HeadRoom, 6},
             {BuiltInDynamicsProcessor::MasterGain, 20}});
}
BENCHMARK(BM_BuiltInUnit_DynamicsProcessor);

void BM_BuiltInUnit_Delay(benchmark::State& state) {
    runUnit(state, BuiltInEffectRegistry::delayDescription(),
            {{BuiltInDelay::DelayTime, 0.04f}, {BuiltInDelay::Feedback, 50}, {BuiltInDelay::WetDryMix, 100}});
}
BENCHMARK(BM_BuiltInUnit_Delay);

}  // namespace
