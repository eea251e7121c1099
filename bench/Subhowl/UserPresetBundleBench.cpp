// What the user's preset bundle for plug-in hosts costs.
// Every LV2 host on the machine reads every bundle's manifest at its start, whether or not it uses this plug-in:
// "manifest B/preset" is the manifest's size per preset the bundle offers, "bundle B/preset" all its files'.
// A save of the preset list keeps the bundle in step on the thread that saved: one save that changes one preset
// of a list of 100, 1,000 and 10,000 user presets: "ms" per save in wall time, as the flushes wait on the disk, and
// "cpu ms" the saving thread's own time; each against the same save with no bundle kept ("x list save",
// "x list save cpu"), measured first in the same run.
// Two more, with another process beside this one (user_presets_probe, built beside this benchmark), at 10,000 user
// presets:
//   - a host's first instance of the plug-in, made on the host's thread, with the bundle in step and with the
//     bundle to be written (deleted before each start): "host ms" on the host's thread (the time measured), "in
//     step ms" until the bundle's manifest (written last) named every preset, "free ms" to free the instance at
//     once after that (with the bundle in step, while a check of it may still run);
//   - a host's first instance, the bundle in step, against one with the factory presets only (no list stored),
//     each in a process of its own: "cpu ms" the CPU time of the host's thread in its instantiate (the time measured:
//     what the host's thread itself spends, whatever else the machine runs), "factory cpu ms" the same with the
//     factory presets only, measured in the same run, "x factory only" their ratio, and "wall ms" the instantiate's
//     wall time;
//   - a save here while the other process saves another change of the same list at once: "ms" for this save (the
//     time measured), "other ms" for the other's, and what went wrong: "lost changes" (a change the list file does
//     not hold after both), "not saved" (a save that reported it stored nothing), "stale files" (a bundle file of
//     the two changed presets that does not say what the stored list says).
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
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
#include "UserPresetBundleLayout.h"
#include "WaitFor.h"

extern char** environ;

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
    if (!waitFor([&] { return !offered.isCatchingUp(); }, std::chrono::minutes(5)))
        return state.SkipWithError("the bundle was not brought in step");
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

// The other process, in the temporary home `root` of this one, its input and output on pipes.
class Probe {
public:
    Probe(const std::filesystem::path& root, std::vector<std::string> args) {
        const auto self = std::filesystem::read_symlink("/proc/self/exe");
        args.insert(args.begin(), (self.parent_path() / "user_presets_probe").string());
        std::vector<std::string> environment;
        for (char** each = environ; *each; ++each) {
            const std::string entry = *each;
            if (!entry.starts_with("HOME=") && !entry.starts_with("XDG_")) environment.push_back(entry);
        }
        for (const auto& [name, folder] : {std::pair{"HOME", "home"}, {"XDG_DATA_HOME", "data"},
                                           {"XDG_CACHE_HOME", "cache"}, {"XDG_CONFIG_HOME", "config"}})
            environment.push_back(std::string(name) + "=" + (root / folder).string());
        std::vector<char*> argv, envp;
        for (auto& each : args) argv.push_back(each.data());
        for (auto& each : environment) envp.push_back(each.data());
        argv.push_back(nullptr);
        envp.push_back(nullptr);
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        input_ = ::fdopen(in[1], "w");
        output_ = ::fdopen(out[0], "r");
    }
    ~Probe() {
        if (input_) std::fclose(input_);
        if (output_) std::fclose(output_);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }
    bool started() const { return pid_ > 0 && input_ && output_; }
    // Its next line of output; empty once it ended.
    std::string line() {
        char buffer[256];
        return output_ && std::fgets(buffer, sizeof buffer, output_) ? std::string(buffer) : std::string();
    }
    void tell(const std::string& text) {
        std::fputs((text + "\n").c_str(), input_);
        std::fflush(input_);
    }

private:
    pid_t pid_ = 0;
    std::FILE* input_ = nullptr;
    std::FILE* output_ = nullptr;
};

// A temporary home whose stored list holds `count` user presets.
struct HomeWithUserPresets {
    explicit HomeWithUserPresets(std::size_t count)
        : home("user-preset-bundle-bench"),
          store(std::make_shared<PresetsListStore>(
              AppGroup::sharedContainer(), std::make_shared<Bundle>(std::filesystem::path(SX_SOURCE_DIR) / "Assets"),
              PersistenceDirectory::documents())) {
        FilePersistence::save(PresetsList::encode(userPresets(*PresetsList::make(store)->factoryPresets(), count)),
                              AppGroup::sharedContainer(), PresetsList::fileName);
    }
    std::filesystem::path bundle() const { return home.path() / "home/.lv2" / UserPresetBundle::folderName; }

    TemporaryHome home;
    std::shared_ptr<PresetsListStore> store;
};

void BM_FirstInstanceStart(benchmark::State& state) {
    const HomeWithUserPresets home(std::size_t(state.range(0)));
    const bool bundleCurrent = state.range(1) != 0;
    double making = 0, inStep = 0, freeing = 0;
    // One start; its three figures.
    auto start = [&](double* times) {
        Probe probe(home.home.path(), {"start"});
        std::istringstream figures(probe.line());
        return probe.started() && figures >> times[0] >> times[1] >> times[2];
    };
    double times[3] = {0, 0, 0};
    if (bundleCurrent && !start(times)) return state.SkipWithError("the probe made no instance");  // brought in step
    for (auto _ : state) {
        if (!bundleCurrent) std::filesystem::remove_all(home.bundle());
        if (!start(times)) return state.SkipWithError("the probe made no instance");
        state.SetIterationTime(times[0] / 1000.0);
        making += times[0];
        inStep += times[1];
        freeing += times[2];
    }
    const double starts = double(state.iterations());
    state.counters["host ms"] = making / starts;
    state.counters["in step ms"] = inStep / starts;
    state.counters["free ms"] = freeing / starts;
}

void BM_FirstInstanceOnTheHostsThread(benchmark::State& state) {
    const HomeWithUserPresets home(std::size_t(state.range(0)));
    const auto factoryOnly = home.home.path() / "factory only";
    std::filesystem::create_directories(factoryOnly);
    // One start in the home `root`: the CPU and wall milliseconds of its instantiate.
    auto instantiate = [](const std::filesystem::path& root, double& cpu, double& wall) {
        Probe probe(root, {"instantiate"});
        std::istringstream figures(probe.line());
        return probe.started() && figures >> cpu >> wall;
    };
    {
        Probe probe(home.home.path(), {"start"});  // brings the bundle in step, as a user's earlier sessions did
        if (!probe.started() || probe.line().empty()) return state.SkipWithError("the probe made no instance");
    }
    double cpu = 0, wall = 0, factoryCPU = 0, factoryWall = 0;
    for (auto _ : state) {
        double each = 0, eachWall = 0, reference = 0, referenceWall = 0;
        if (!instantiate(factoryOnly, reference, referenceWall) || !instantiate(home.home.path(), each, eachWall))
            return state.SkipWithError("the probe made no instance");
        state.SetIterationTime(each / 1000.0);
        cpu += each;
        wall += eachWall;
        factoryCPU += reference;
        factoryWall += referenceWall;
    }
    const double starts = double(state.iterations());
    state.counters["cpu ms"] = cpu / starts;
    state.counters["wall ms"] = wall / starts;
    state.counters["factory cpu ms"] = factoryCPU / starts;
    if (factoryCPU > 0) state.counters["x factory only"] = cpu / factoryCPU;
}

// The cutoff a preset of the list file holds; none when it holds none.
std::optional<float> storedCutoff(const nlohmann::json& list, std::size_t index) {
    for (const auto& pair : list.at(index).at("parameterValues"))
        if (pair.at("identifier") == "subhowlcutoff") return pair.at("value").get<float>();
    return std::nullopt;
}

void BM_SaveWhileAnotherProcessSaves(benchmark::State& state) {
    const HomeWithUserPresets home(std::size_t(state.range(0)));
    const auto shared = AppGroup::sharedContainer();
    auto list = PresetsList::make(home.store);
    const auto factory = *list->factoryPresets();
    const UserPresetBundle offered(list);
    if (!waitFor([&] { return !offered.isCatchingUp(); }, std::chrono::minutes(5)))
        return state.SkipWithError("the bundle was not brought in step");

    double own = 0, other = 0, lost = 0, notSaved = 0, stale = 0;
    std::size_t round = 0;
    for (auto _ : state) {
        const std::size_t mine = (2 * round) % list->presets().size(), theirs = mine + 1;
        const float myCutoff = float(round % 40 + 10) / 100.0f, theirCutoff = myCutoff + 0.5f;
        ++round;
        Probe probe(home.home.path(), {"save", std::to_string(theirs), std::to_string(theirCutoff)});
        if (!probe.started() || !probe.line().starts_with("ready")) return state.SkipWithError("no other process");
        auto working = list->presets();
        auto changed = SubhowlPreset::fromDictionary(*working[mine]->dictionary());
        changed->setParameterValues({ParameterValuePair::make("subhowlcutoff", myCutoff)});
        working[mine] = changed;

        probe.tell("go");
        const auto start = std::chrono::steady_clock::now();
        const bool stored = list->saveMerged(std::move(working), shared, PersistenceDirectory::documents()).stored;
        const double elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(elapsed / 1000.0);
        own += elapsed;
        std::istringstream theirFigures(probe.line());
        double theirMilliseconds = 0;
        int theirStored = 0;
        if (!(theirFigures >> theirMilliseconds >> theirStored)) return state.SkipWithError("the other process failed");
        other += theirMilliseconds;
        notSaved += double(!stored) + double(!theirStored);

        // What both saves left: the list file, and the bundle's files of the two presets.
        const auto bytes = FilePersistence::retrieveData(PresetsList::fileName, shared);
        const auto file = nlohmann::json::parse(bytes);
        lost += double(storedCutoff(file, mine) != myCutoff) + double(storedCutoff(file, theirs) != theirCutoff);
        const auto storedList = PresetsList::make(home.store);
        for (const auto& entry : UserPresetBundleLayout::entries(UserPresetBundle::offered(storedList->presets(), factory))) {
            if (entry.preset->position() != std::int64_t(mine) && entry.preset->position() != std::int64_t(theirs))
                continue;
            std::string written;
            try {
                written = FilePersistence::readContents(home.bundle() / entry.fileName);
            } catch (const std::exception&) {
            }
            stale += double(written != UserPresetBundleLayout::presetFile(entry));
        }
    }
    state.counters["ms"] = own / double(state.iterations());
    state.counters["other ms"] = other / double(state.iterations());
    state.counters["lost changes"] = lost;
    state.counters["not saved"] = notSaved;
    state.counters["stale files"] = stale;
}

}  // namespace

BENCHMARK(BM_FirstInstanceStart)
    ->Args({10000, 1})
    ->Args({10000, 0})
    ->ArgNames({"presets", "bundle current"})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_FirstInstanceOnTheHostsThread)
    ->Arg(10000)
    ->ArgName("presets")
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_SaveWhileAnotherProcessSaves)->Arg(10000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK(BM_SaveWithUserPresetBundle)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->MinTime(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
