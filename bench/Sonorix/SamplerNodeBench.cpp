// The sampler kernel's cost per voice-frame against the bare core rendering the same voices (the reference):
// 1, 16 and 64 voices of a looping saw, 512 stereo frames per render call. Compare the two families in one run.
#include "SXSamplerDSP.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kNodeFrames = 512;
constexpr double kNodeRate = 44100;

std::vector<float> loopingSaw() {
    // One second at 44.1 kHz, so the 110 Hz saw completes exactly 110 periods, running from -0.5
    // up to just under 0.5.
    std::vector<float> v(44100);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = float(std::fmod(110.0 * double(i) / kNodeRate, 1.0) - 0.5);
    return v;
}

// Shared by both benchmarks so that they sound identical voices; each caller runs init at
// kNodeRate first and keeps the recording alive while rendering.
void loadAndPlay(SXCoreSampler& core, std::vector<float>& recording, int voices) {
    SXSampleDescriptor d{};
    d.noteNumber = 45;
    d.noteFrequency = 110.0f;
    d.maximumNoteNumber = 127;
    d.minimumVelocity = -1;
    d.maximumVelocity = -1;
    d.isLooping = true;
    d.loopStartPoint = 0.1f;
    d.loopEndPoint = 0.9f;
    SXSampleDataDescriptor data{d, float(kNodeRate), false, 1, int(recording.size()), recording.data()};
    core.loadSampleData(data);
    core.buildSimpleKeyMap();
    // Each voice gets its own key: 16 voices take notes 30 to 45, the last at the recorded pitch,
    // and 64 reach note 93, inside the mapped 0 to 127.
    for (int v = 0; v < voices; ++v) core.playNote(unsigned(30 + v), 100);
}

void SamplerCore_Render(benchmark::State& state) {
    const int voices = int(state.range(0));
    auto recording = loopingSaw();
    auto core = std::make_unique<SXCoreSampler>();
    core->init(kNodeRate);
    loadAndPlay(*core, recording, voices);
    std::vector<float> left(kNodeFrames), right(kNodeFrames);
    for (auto _ : state) {
        // 512 frames make 32 whole chunks of 16. The chunk size is fixed, so kNodeFrames must stay
        // a multiple of 16 or the last chunk would run past the vectors.
        for (uint32_t o = 0; o < kNodeFrames; o += 16) {
            float* out[2] = {left.data() + o, right.data() + o};
            core->render(2, 16, out);
        }
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    // Items are voice-frames: 16 voices count 8192 per iteration, which makes rates comparable
    // across voice counts and with the other family.
    state.SetItemsProcessed(int64_t(state.iterations()) * kNodeFrames * voices);
}
BENCHMARK(SamplerCore_Render)->Arg(1)->Arg(16)->Arg(64);

void SamplerKernel_Render(benchmark::State& state) {
    const int voices = int(state.range(0));
    auto recording = loopingSaw();
    auto dsp = std::make_unique<SonorixCore::SXSamplerDSP>();
    dsp->init(2, kNodeRate);
    loadAndPlay(dsp->core(), recording, voices);
    std::vector<float> left(kNodeFrames), right(kNodeFrames);
    AudioBufferListStorage out(2);
    // One channel per buffer, its size in bytes: 512 floats of 4 bytes are 2048.
    out.list()->mBuffers[0] = {1, kNodeFrames * 4, left.data()};
    out.list()->mBuffers[1] = {1, kNodeFrames * 4, right.data()};
    dsp->setBuffers(nullptr, out.list());
    AudioTimeStamp ts{};
    for (auto _ : state) {
        dsp->processWithEvents(&ts, kNodeFrames, nullptr);
        // Moves the next call's start time on by the frames just rendered, so successive calls
        // form one continuous timeline.
        ts.mSampleTime += kNodeFrames;
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kNodeFrames * voices);
}
BENCHMARK(SamplerKernel_Render)->Arg(1)->Arg(16)->Arg(64);

}  // namespace
