// What the user's preset bundle for plug-in hosts costs.
// Every LV2 host on the machine reads every bundle's manifest at its start, whether or not it uses this plug-in:
// "manifest B/preset" is the manifest's size per preset the bundle offers, "bundle B/preset" all its files'.
// A save of the preset list keeps the bundle in step on the thread that saved: one save that changes one preset
// of a list of 100, 1,000 and 10,000 user presets: "ms" per save in wall time, as the flushes wait on the disk, and
// "cpu ms" the saving thread's own time; each against the same save with no bundle kept ("x list save",
// "x list save cpu"), measured first in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "AppGroup.h"
#include "Bundle.h"
#include "BuildTreePaths.h"
#include "FilePersistence.h"
#include "PresetsList.h"
#include "PresetsListStore.h"
#include "SubhowlPreset.h"
#include "TemporaryHome.h"
#include "UserPresetBundle.h"

namespace {

// The factory presets, repeated with fresh uids up to `count`: none stands for a factory preset, all are offered.
PresetsList::Presets userPresets(const PresetsList::Presets& factory, std::size_t count) {
    PresetsList::Presets out;
    while (out.size() < count && !factory.empty()) {
        auto copy = SubhowlPreset::fromDictionary(factory[out.size() % factory.size()]->encode());
        copy->setUid(SubhowlPreset::newUUIDText());
        copy->setName(copy->name() + " " + std::to_string(out.size()));
        copy->setPosition(std::int64_t(out.size()));
        out.push_back(copy);
    }
    return out;
}

double threadMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct PerSave {
    double wall = 0, cpu = 0;
};

// One save after another, each changing one preset's cutoff; milliseconds per save.
PerSave millisecondsPerSave(benchmark::State* state, PresetsList& list, int saves) {
    using Clock = std::chrono::steady_clock;
    PerSave total;
    int done = 0;
    auto step = [&] {
        auto working = list.presets();
        auto& changed = working[std::size_t(done) % working.size()];
        changed = SubhowlPreset::fromDictionary(*changed->dictionary());
        changed->setParameterValues({ParameterValuePair::make("subhowlcutoff", float(done % 97) / 100.0f)});
        const auto start = Clock::now();
        const double cpuStart = threadMilliseconds();
        const bool stored = list.saveMerged(std::move(working), AppGroup::sharedContainer(),
                                            PersistenceDirectory::documents())
                                .stored;
        total.cpu += threadMilliseconds() - cpuStart;
        const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (!stored && state) state->SkipWithError("the list could not be saved");
        ++done;
        total.wall += elapsed;
        return elapsed;
    };
    if (state) {
        for (auto _ : *state) state->SetIterationTime(step() / 1000.0);
    } else {
        for (int i = 0; i < saves; ++i) step();
    }
    return done ? PerSave{total.wall / done, total.cpu / done} : PerSave{};
}

std::uintmax_t folderBytes(const std::filesystem::path& folder) {
    std::uintmax_t bytes = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_regular_file()) bytes += entry.file_size();
    return bytes;
}

void BM_SaveWithUserPresetBundle(benchmark::State& state) {
    TemporaryHome home("user-preset-bundle-bench");
    const auto resources = std::make_shared<Bundle>(std::filesystem::path(SX_SOURCE_DIR) / "Assets");
    const auto shared = AppGroup::sharedContainer();
    const auto store = std::make_shared<PresetsListStore>(shared, resources, PersistenceDirectory::documents());
    auto list = PresetsList::make(store);
    const auto presets = userPresets(list->presets(), std::size_t(state.range(0)));
    FilePersistence::save(PresetsList::encode(presets), shared, PresetsList::fileName);
    list = PresetsList::make(store);

    const PerSave reference = millisecondsPerSave(nullptr, *list, 5);
    const UserPresetBundle offered(list);
    const PerSave perSave = millisecondsPerSave(&state, *list, 0);

    const auto folder = home.path() / "home/.lv2" / UserPresetBundle::folderName;
    const double offeredCount = double(UserPresetBundle::offered(list->presets(), *list->factoryPresets()).size());
    state.counters["ms"] = perSave.wall;
    state.counters["cpu ms"] = perSave.cpu;
    if (reference.wall > 0) state.counters["x list save"] = perSave.wall / reference.wall;
    if (reference.cpu > 0) state.counters["x list save cpu"] = perSave.cpu / reference.cpu;
    state.counters["manifest B/preset"] =
        double(std::filesystem::file_size(folder / UserPresetBundle::fileName)) / offeredCount;
    state.counters["bundle B/preset"] = double(folderBytes(folder)) / offeredCount;
}

}  // namespace

BENCHMARK(BM_SaveWithUserPresetBundle)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->MinTime(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
