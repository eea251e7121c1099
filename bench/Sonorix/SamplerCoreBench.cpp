// Cost of the sampler core per sounding voice per output frame, beside a plain linear-interpolation loop over
// the same recording measured in the same run (the reference: what reading a sample at a pitch costs at least).
//
// Arguments: voices, frames per render cycle (rendered in 16-frame chunks as the sampler's kernel does), filter.

#include "SXCoreSampler.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr double kRate = 44100.0;
constexpr int kRecordingFrames = 88200;

std::vector<float> sawRecording() {
    std::vector<float> v(kRecordingFrames);
    for (int i = 0; i < kRecordingFrames; ++i) v[i] = float(2.0 * std::fmod(110.0 * i / kRate, 1.0) - 1.0);
    return v;
}

double pitchRatio(int voice) { return std::exp2((30 + voice - 45) / 12.0); }

void setCounters(benchmark::State& state, int voices, int frames) {
    // An inverted rate: time per voice-frame (printed with its unit, e.g. 3.1ns).
    state.counters["per_voice_frame"] = benchmark::Counter(double(state.iterations()) * voices * frames,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The recording, looped over its middle half, mapped over the whole keyboard.
void loadRecording(SXCoreSampler& core, std::vector<float>& recording) {
    core.init(kRate);
    SXSampleDescriptor d{};
    d.noteNumber = 45;
    d.noteFrequency = 110.0f;
    d.minimumNoteNumber = 0;
    d.maximumNoteNumber = 127;
    d.minimumVelocity = d.maximumVelocity = -1;
    d.isLooping = true;
    d.loopStartPoint = 0.25f;
    d.loopEndPoint = 0.75f;
    SXSampleDataDescriptor data{d, float(kRate), false, 1, kRecordingFrames, recording.data()};
    core.loadSampleData(data);
    core.buildSimpleKeyMap();
}

void SamplerCore(benchmark::State& state) {
    const int voices = int(state.range(0));
    const int frames = int(state.range(1));
    const bool filter = state.range(2) != 0;

    std::vector<float> recording = sawRecording();
    SXCoreSampler core;
    loadRecording(core, recording);
    core.setFilterEnabled(filter);
    core.setResonance(1.0f);
    core.setMasterVolume(1.0f / 64.0f);
    for (int v = 0; v < voices; ++v) core.playNote(unsigned(30 + v), 100);

    std::vector<float> left(frames), right(frames);
    for (auto _ : state) {
        std::memset(left.data(), 0, sizeof(float) * frames);
        std::memset(right.data(), 0, sizeof(float) * frames);
        for (int o = 0; o < frames; o += 16) {
            float* buffers[2] = {left.data() + o, right.data() + o};
            core.render(2, unsigned(std::min(16, frames - o)), buffers);
        }
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    setCounters(state, voices, frames);
}

// Samplers that follow their notes unheard (master volume 0), as the instrument's unselected sounds do: the cost
// of keeping each voice's place, per voice-frame.
// With `decaying`, the notes fade through a long decay to silence as the instrument's own sounds do, so each
// voice's level ramps every chunk.
void SamplerCoreUnheard(benchmark::State& state, bool decaying) {
    const int voices = int(state.range(0));
    const int frames = int(state.range(1));
    std::vector<float> recording = sawRecording();
    SXCoreSampler core;
    loadRecording(core, recording);
    core.setMasterVolume(0.0f);
    if (decaying) {
        core.setADSRDecayDurationSeconds(30.0f);
        core.setADSRSustainFraction(0.0f);
    }
    for (int v = 0; v < voices; ++v) core.playNote(unsigned(30 + v), 100);

    std::vector<float> left(frames), right(frames);
    for (auto _ : state) {
        const SXCoreSampler::RenderSideScope scope(core);   // once a cycle, as the sampler's kernel holds it
        for (int o = 0; o < frames; o += 16) {
            float* buffers[2] = {left.data() + o, right.data() + o};
            core.render(scope, 2, unsigned(std::min(16, frames - o)), buffers);
        }
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    setCounters(state, voices, frames);
}

// The reference: per voice, a double position stepping through the recording with linear interpolation, a
// loop jump, a gain and an add into both outputs.
void LinearInterpolationReference(benchmark::State& state) {
    const int voices = int(state.range(0));
    const int frames = int(state.range(1));
    const std::vector<float> recording = sawRecording();
    const double loopStart = 0.25 * (kRecordingFrames - 1), loopEnd = 0.75 * (kRecordingFrames - 1);
    std::vector<double> index(voices, 0.0), step(voices);
    for (int v = 0; v < voices; ++v) step[v] = pitchRatio(v);
    std::vector<float> left(frames), right(frames);
    const float* s = recording.data();
    for (auto _ : state) {
        std::memset(left.data(), 0, sizeof(float) * frames);
        std::memset(right.data(), 0, sizeof(float) * frames);
        for (int v = 0; v < voices; ++v) {
            double x = index[v];
            const double dx = step[v];
            for (int k = 0; k < frames; ++k) {
                const int i = int(x);
                const double f = x - i;
                const float value = float(((1.0 - f) * s[i] + f * s[i + 1]) * (1.0 / 64.0));
                left[k] += value;
                right[k] += value;
                x += dx;
                if (x > loopEnd) x = x - loopEnd + loopStart;
            }
            index[v] = x;
        }
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    setCounters(state, voices, frames);
}

void coreArguments(benchmark::internal::Benchmark* b) {
    b->ArgNames({"voices", "frames", "filter"});
    for (int filter : {0, 1})
        for (int frames : {64, 512})
            for (int voices : {1, 16, 64}) b->Args({voices, frames, filter});
}

void referenceArguments(benchmark::internal::Benchmark* b) {
    b->ArgNames({"voices", "frames"});
    for (int frames : {64, 512})
        for (int voices : {1, 16, 64}) b->Args({voices, frames});
}

} // namespace

BENCHMARK(SamplerCore)->Apply(coreArguments);
BENCHMARK(LinearInterpolationReference)->Apply(referenceArguments);
BENCHMARK_CAPTURE(SamplerCoreUnheard, sustained, false)->Apply(referenceArguments);
BENCHMARK_CAPTURE(SamplerCoreUnheard, decaying, true)->Apply(referenceArguments);
