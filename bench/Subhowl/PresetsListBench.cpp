// What saving the preset list costs the main thread: savePresetsList() renumbers the list, encodes it, writes it
// atomically (flushed to disk) into the shared container and again into documents, then reads it back. Measured
// in wall time, as the flushes wait on the disk, for the 24 factory presets and for a large list of 500:
//   - "ms" per save, and "frames" as a share of one 60 Hz frame (16.7 ms);
//   - the reference: one atomic write of the same bytes ("x one write").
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
#include "SubhowlPreset.h"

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

class TemporaryHome {
public:
    TemporaryHome() : path_(std::filesystem::temp_directory_path() / ("presets-bench-" + std::to_string(getpid()))) {
        FileManager::defaultManager().setRootForTesting(path_);
    }
    ~TemporaryHome() {
        FileManager::defaultManager().setRootForTesting(std::nullopt);
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

private:
    std::filesystem::path path_;
};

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
    TemporaryHome home;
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

}  // namespace

BENCHMARK(BM_SavePresetsList)->Arg(24)->Arg(500)->UseManualTime()->Unit(benchmark::kMillisecond);
