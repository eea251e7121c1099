// The whole instrument's cost: the conductor's graph (every sampler of the bank and the effect chain) rendering a
// held chord of 1, 8 and 32 notes offline, 512 frames per call, against the reference of one bank sampler alone
// as the engine's output with the same chord, in the same run. Counters: "ns/frame", "x realtime" (how many
// times faster than real time) and, for the instrument, "x sampler" (its ns/frame over the reference's).
#include "AVAudioEngine.h"
#include "AVAudioPCMBuffer.h"
#include "AudioConstants.h"
#include "Bundle.h"
#include "Conductor.h"
#include "GeneratorBank.h"
#include "NullAudioDevice.h"
#include "PresetsListStore.h"
#include "SXManager.h"
#include "SXSettings.h"
#include "BuildTreeBundles.h"
#include "TunedSampleLoader.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>

namespace {

constexpr AVAudioFrameCount kFrames = 512;

// Reference ns per frame by chord size, filled by the sampler benchmark, which runs first.
std::map<int64_t, double> samplerNanoseconds;

// A fresh engine on a null device that renders only when asked, and the waveforms of this build.
void freshEngine() {
    SXSettings::restoreDefaults();
    AudioDevice::setDefaultFactory([] {
        auto device = std::make_shared<NullAudioDevice>();
        device->setManualPumping(true);
        return device;
    });
    SXManager::resetForTesting();
    PresetsListStore::setStandard(
        std::make_shared<PresetsListStore>(PersistenceDirectory::sharedContainer("group.bench.instrument")));
    Bundle::unregisterAll();
    BuildTreeBundles::registerAssets();
}

void startOffline(const std::shared_ptr<SXNode>& output) {
    SXManager::engine()->enableManualRenderingMode(AVAudioEngineManualRenderingMode::offline,
                                                   SXSettings::audioFormat(), kFrames);
    SXManager::setOutput(output);
    SXManager::start();
}

// Renders while the benchmark runs and sets the counters; returns ns per frame.
double renderHeld(benchmark::State& state) {
    auto buffer = AVAudioPCMBuffer::make(SXSettings::audioFormat(), kFrames);
    auto engine = SXManager::engine();
    engine->renderOffline(kFrames, *buffer);  // the chord's note-ons land in this first call
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        engine->renderOffline(kFrames, *buffer);
        benchmark::DoNotOptimize(buffer->floatChannelData()[0]);
        benchmark::ClobberMemory();
    }
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    const double perFrame = elapsed.count() / (double(state.iterations()) * kFrames);
    state.counters["ns/frame"] = perFrame;
    state.counters["x realtime"] = (1e9 / SXSettings::sampleRate()) / perFrame;
    return perFrame;
}

void finish() {
    SXManager::resetForTesting();
    Bundle::unregisterAll();
    PresetsListStore::setStandard(nullptr);
    AudioDevice::setDefaultFactory(nullptr);
}

void chordNotes(int64_t count, const std::function<void(uint8_t)>& play) {
    for (int64_t i = 0; i < count; ++i) play(uint8_t(24 + i));
}

void SamplerAlone_HeldChord(benchmark::State& state) {
    freshEngine();
    const auto paths = AudioConstants::soundPaths();
    if (paths.empty()) {
        state.SkipWithError("no waveforms in the build's assets");
        return;
    }
    auto sampler = SXSampler::make(GeneratorBank::samplerParameters());
    TunedSampleLoader::loadSample(sampler, paths.front(), 1, 0.333, 0, 3, 0, 0.1);
    startOffline(sampler);
    chordNotes(state.range(0), [&](uint8_t note) { sampler->play(note, 100, 0, 0.0); });
    samplerNanoseconds[state.range(0)] = renderHeld(state);
    sampler.reset();
    finish();
}
BENCHMARK(SamplerAlone_HeldChord)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);

void Instrument_HeldChord(benchmark::State& state) {
    freshEngine();
    auto conductor = Conductor::make();
    startOffline(conductor->subhowl()->finalDCBlock());
    chordNotes(state.range(0), [&](uint8_t note) { conductor->noteOn(note, 100, 0); });
    conductor->audioQueue()->sync([] {});
    const double perFrame = renderHeld(state);
    if (auto reference = samplerNanoseconds.find(state.range(0)); reference != samplerNanoseconds.end())
        state.counters["x sampler"] = perFrame / reference->second;
    state.counters["samplers"] = double(conductor->subhowl()->core()->samplers().size());
    conductor.reset();
    finish();
}
BENCHMARK(Instrument_HeldChord)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);

}  // namespace
