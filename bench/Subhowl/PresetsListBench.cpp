// What the preset list costs the main thread.
// Saving: savePresetsList() renumbers the list, encodes it, writes it atomically (flushed to disk) into the shared
// container and again into documents, then reads it back. Measured in wall time, as the flushes wait on the disk,
// for the 24 factory presets and for a large list of 500:
//   - "ms" per save, and "frames" as a share of one 60 Hz frame (16.7 ms);
//   - the reference: one atomic write of the same bytes ("x one write").
// Loading: the list built from a stored file, as a plug-in instance builds it when a host makes it, for 1,000 and
// 40,000 presets: "ms" per load against parsing the same bytes ("x parse"), which a linear load keeps whatever the
// count.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "AppGroup.h"
#include "BuildTreePaths.h"
#include "FileManager.h"
#include "FilePersistence.h"
#include "PresetsController.h"
#include "PresetsList.h"
#include "PresetsListStore.h"
#include "SubhowlPreset.h"
#include "TemporaryHome.h"

namespace {

constexpr double frameMilliseconds = 1000.0 / 60.0;

// The factory presets, repeated (with fresh uids) up to `count`.
PresetsList::Presets presetsOf(std::size_t count) {
    std::ifstream in(std::string(SX_SOURCE_DIR) + "/Assets/subSubhowl.json");
    std::ostringstream text;
    text << in.rdbuf();
    const auto factory = SubhowlPreset::presetsFromArray(nlohmann::json::parse(text.str()));
    PresetsList::Presets out;
    while (out.size() < count && !factory.empty()) {
        auto copy = SubhowlPreset::fromDictionary(factory[out.size() % factory.size()]->encode());
        copy->setUid(SubhowlPreset::newUUIDText());
        copy->setPosition(std::int64_t(out.size()));
        out.push_back(copy);
    }
    return out;
}

template <typename Step>
double millisecondsPerStep(benchmark::State& state, Step step) {
    using Clock = std::chrono::steady_clock;
    double total = 0;
    std::int64_t steps = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        step();
        const auto elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        state.SetIterationTime(elapsed / 1000.0);
        total += elapsed;
        ++steps;
    }
    return steps ? total / double(steps) : 0;
}

void BM_SavePresetsList(benchmark::State& state) {
    TemporaryHome home("presets-bench");
    auto list = std::make_shared<PresetsList>(nullptr);
    const auto presets = presetsOf(std::size_t(state.range(0)));
    list->setPresets(presets);
    list->setSortedPresets(presets);
    const std::string bytes = PresetsList::encode(presets).dump();
    // The reference, measured first in the same run.
    double reference = 0;
    {
        using Clock = std::chrono::steady_clock;
        constexpr int writes = 20;
        const auto start = Clock::now();
        for (int i = 0; i < writes; ++i) FilePersistence::saveData(bytes, AppGroup::sharedContainer(), "reference.json");
        reference = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / writes;
    }
    auto screen = std::make_shared<PresetsController>();
    screen->setPresetsList(list);
    const double perSave = millisecondsPerStep(state, [&] { screen->savePresetsList(); });
    state.counters["ms"] = perSave;
    state.counters["frames"] = perSave / frameMilliseconds;
    if (reference > 0) state.counters["x one write"] = perSave / reference;
    state.counters["presets"] = double(list->sortedPresets().size());
}

// The list built from a stored file of `count` presets: reading, the presets made from it, the image kept of the
// file, and the sort.
void BM_LoadPresetsList(benchmark::State& state) {
    TemporaryHome home("presets-bench");
    const auto presets = presetsOf(std::size_t(state.range(0)));
    const std::string bytes = PresetsList::encode(presets).dump();
    FilePersistence::saveData(bytes, AppGroup::sharedContainer(), PresetsList::fileName);
    const auto store = std::make_shared<PresetsListStore>(AppGroup::sharedContainer());
    double reference = 0;
    {
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        benchmark::DoNotOptimize(nlohmann::json::parse(bytes));
        reference = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    std::size_t loaded = 0;
    const double perLoad = millisecondsPerStep(state, [&] { loaded = PresetsList::make(store)->presets().size(); });
    state.counters["ms"] = perLoad;
    if (reference > 0) state.counters["x parse"] = perLoad / reference;
    state.counters["presets"] = double(loaded);
    state.counters["MB"] = double(bytes.size()) / 1e6;
}

}  // namespace

BENCHMARK(BM_SavePresetsList)->Arg(24)->Arg(500)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPresetsList)->Arg(1000)->Arg(40000)->UseManualTime()->Unit(benchmark::kMillisecond);
