// What a host pays for the instrument: the built bundle subhowl.lv2 loaded through lilv as the plug-in tests
// host it, at 48 kHz, its run() timed alone in blocks of 64 and 512 frames. Scenes: idle (no note sounding,
// every tail over), one held note at the default settings, eight notes played legato and one held note for
// each factory preset. The default sound fades to exact silence within a few seconds of a key going down, so
// the note scenes strike their keys again every half second: they measure notes that sound. Counter "ns/frame": wall time inside run() over the frames it rendered. The machine
// is shared: run with --benchmark_repetitions and read the medians. SUBHOWL_BUNDLE names another bundle folder
// (an earlier build's copy, say), so that two builds can be measured one after the other.
#include "BuildTreePaths.h"
#include "LV2TestHost.h"
#include "SubhowlURI.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kRate = 48000;
constexpr uint8_t kNote = 36;

LV2TestHost& host() {
    static const std::string bundle = [] {
        const char* chosen = std::getenv("SUBHOWL_BUNDLE");
        std::string path = chosen && *chosen ? chosen : SX_SUBHOWL_BUNDLE;
        return path.back() == '/' ? path : path + "/";
    }();
    static LV2TestHost shared(bundle.c_str(), kSubhowlURI);
    return shared;
}

// The factory presets' names in the bundle's order, read from the list the bundle is made from.
std::vector<std::string> presetNames() {
    std::ifstream file(std::string(SX_SOURCE_DIR) + "/Assets/subSubhowl.json");
    const auto list = nlohmann::json::parse(file, nullptr, false);
    std::vector<std::string> names;
    if (list.is_array())
        for (const auto& preset : list) names.push_back(preset.value("name", ""));
    return names;
}

constexpr std::size_t kRestrikeFrames = std::size_t(kRate / 2);

// Times run() while the benchmark runs and sets the counter. The keys given are released and struck again at the
// start of a run every half second of audio, in the order given.
void timeRuns(benchmark::State& state, LV2TestInstance& synth, uint32_t block, std::vector<uint8_t> keys = {}) {
    double nanoseconds = 0;
    std::size_t frames = 0;
    std::size_t sinceStrike = 0;
    float peak = 0;
    for (auto _ : state) {
        if (!keys.empty() && sinceStrike >= kRestrikeFrames) {
            for (const auto key : keys) synth.noteOff(0, key);
            for (const auto key : keys) synth.noteOn(0, key);
            sinceStrike = 0;
        }
        sinceStrike += block;
        const auto start = std::chrono::steady_clock::now();
        synth.runInPlace(block);
        nanoseconds += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        frames += block;
        for (uint32_t i = 0; i < block; ++i) peak = std::max(peak, std::abs(synth.left()[i]));
    }
    state.counters["ns/frame"] = frames ? nanoseconds / double(frames) : 0;
    state.counters["peak"] = peak;  // whether the scene sounded while it was timed
}

void settle(LV2TestInstance& synth, double seconds) { synth.render(std::size_t(seconds * kRate), 512); }

void PluginRun_Idle(benchmark::State& state) {
    LV2TestInstance synth(host(), kRate);
    if (!synth.valid()) return state.SkipWithError("subhowl.lv2 did not instantiate");
    synth.noteOn(0, kNote);
    settle(synth, 0.5);
    synth.noteOff(0, kNote);
    settle(synth, 10.0);  // every release and effect tail over, the level meter's fall to exact zero too
    timeRuns(state, synth, uint32_t(state.range(0)));
}

void PluginRun_HeldNote(benchmark::State& state) {
    LV2TestInstance synth(host(), kRate);
    if (!synth.valid()) return state.SkipWithError("subhowl.lv2 did not instantiate");
    synth.noteOn(0, kNote);
    settle(synth, 0.5);
    timeRuns(state, synth, uint32_t(state.range(0)), {kNote});
}

void PluginRun_EightNotesLegato(benchmark::State& state) {
    LV2TestInstance synth(host(), kRate);
    if (!synth.valid()) return state.SkipWithError("subhowl.lv2 did not instantiate");
    std::vector<uint8_t> keys;
    for (uint8_t i = 0; i < 8; ++i) {  // each key pressed while the ones before it are still held
        keys.push_back(uint8_t(kNote + i));
        synth.noteOn(0, keys.back());
        settle(synth, 0.05);
    }
    settle(synth, 0.5);
    timeRuns(state, synth, uint32_t(state.range(0)), keys);
}

void PluginRun_PresetHeldNote(benchmark::State& state) {
    const auto index = std::size_t(state.range(1));
    auto presets = host().presets();
    LilvState* chosen = index < presets.size() ? presets[index] : nullptr;
    LV2TestInstance synth(host(), kRate);
    if (!chosen || !synth.valid()) {
        for (auto* preset : presets) lilv_state_free(preset);
        return state.SkipWithError("preset or instance missing");
    }
    state.SetLabel(lilv_state_get_label(chosen));
    // The preset's port values, set as a host applying the preset sets them between two runs.
    lilv_state_emit_port_values(
        chosen,
        [](const char* symbol, void* instance, const void* value, uint32_t size, uint32_t) {
            if (size == sizeof(float))
                static_cast<LV2TestInstance*>(instance)->setControl(symbol, *static_cast<const float*>(value));
        },
        &synth);
    for (auto* preset : presets) lilv_state_free(preset);
    settle(synth, 0.05);
    synth.noteOn(0, kNote);
    settle(synth, 0.5);
    timeRuns(state, synth, uint32_t(state.range(0)), {kNote});
}

void presetArguments(benchmark::internal::Benchmark* bench) {
    const auto count = int64_t(presetNames().size());
    for (int64_t block : {64, 512})
        for (int64_t preset = 0; preset < count; ++preset) bench->Args({block, preset});
}

}  // namespace

BENCHMARK(PluginRun_Idle)->Arg(64)->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK(PluginRun_HeldNote)->Arg(64)->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK(PluginRun_EightNotesLegato)->Arg(64)->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK(PluginRun_PresetHeldNote)->Apply(presetArguments)->Unit(benchmark::kMicrosecond);
