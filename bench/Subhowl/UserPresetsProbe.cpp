// A process beside the user preset bundle's benchmarks (UserPresetBundleBench), run in the home they prepare (its
// HOME and XDG folders): what one more host or app does to the user's presets, timed on its own threads.
//   user_presets_probe start
//     A host's first instance of the built plug-in, made through lilv on this thread. Prints the milliseconds
//     the host's thread spent making it, then those until the user preset bundle was in step (its manifest naming
//     every preset, the same figure when the instance wrote it on the host's thread), then those spent freeing it.
//   user_presets_probe instantiate
//     A host's first instance of the built plug-in, made through lilv on this thread, as a host makes it with
//     nothing else of the plug-in loaded in its process. Prints the CPU milliseconds of this thread spent making it,
//     then the wall milliseconds, and frees it.
//   user_presets_probe save INDEX CUTOFF
//     A second process saving the preset list: reads it, prints "ready", waits for a line on its input, then sets
//     the cutoff of the preset at INDEX, saves, and prints the milliseconds the save took and whether it stored.
#include "AppGroup.h"
#include "Bundle.h"
#include "BuildTreePaths.h"
#include "LV2TestHost.h"
#include "PresetBundleManifest.h"
#include "PresetsList.h"
#include "PresetsListStore.h"
#include "SubhowlURI.h"
#include "UserPresetBundle.h"
#include "WaitFor.h"

#include <time.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

int start() {
    const char* home = std::getenv("HOME");
    if (!home) return 2;
    // In step once the manifest, written last, names every preset of the list (all of them the user's own).
    const auto manifest = std::filesystem::path(home) / ".lv2" / UserPresetBundle::folderName /
                          UserPresetBundle::fileName;
    const auto list = PresetsList::make(PresetsListStore::standard());
    LV2TestHost host(SX_SUBHOWL_BUNDLE, kSubhowlURI);
    if (!host.plugin()) return 3;
    const auto made = Clock::now();
    LilvInstance* instance = lilv_plugin_instantiate(host.plugin(), 48000, host.features());
    const double making = millisecondsSince(made);
    if (!instance) return 4;
    waitFor([&] { return presetsNamedIn(manifest) >= list->presets().size(); }, std::chrono::minutes(5));
    const double inStep = millisecondsSince(made);
    const auto freed = Clock::now();
    lilv_instance_free(instance);
    std::cout << making << " " << inStep << " " << millisecondsSince(freed) << std::endl;
    return 0;
}

double threadCPUMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

int instantiate() {
    LV2TestHost host(SX_SUBHOWL_BUNDLE, kSubhowlURI);
    if (!host.plugin()) return 3;
    const double cpu = threadCPUMilliseconds();
    const auto made = Clock::now();
    LilvInstance* instance = lilv_plugin_instantiate(host.plugin(), 48000, host.features());
    const double making = millisecondsSince(made), makingCPU = threadCPUMilliseconds() - cpu;
    if (!instance) return 4;
    std::cout << makingCPU << " " << making << std::endl;
    lilv_instance_free(instance);
    return 0;
}

int save(std::size_t index, float cutoff) {
    const auto store = std::make_shared<PresetsListStore>(
        AppGroup::sharedContainer(), std::make_shared<Bundle>(std::filesystem::path(SX_SOURCE_DIR) / "Assets"),
        PersistenceDirectory::documents());
    auto list = PresetsList::make(store);
    if (index >= list->presets().size()) return 5;
    // Kept in step as the app and the plug-in keep it; the bench brought it in step before.
    const UserPresetBundle offered(list);
    if (!waitFor([&] { return !offered.isCatchingUp(); }, std::chrono::minutes(5))) return 6;
    std::cout << "ready" << std::endl;
    std::string go;
    std::getline(std::cin, go);
    auto working = list->presets();
    auto changed = SubhowlPreset::fromDictionary(*working[index]->dictionary());
    changed->setParameterValues({ParameterValuePair::make("subhowlcutoff", cutoff)});
    working[index] = changed;
    const auto saving = Clock::now();
    const bool stored = list->saveMerged(working, AppGroup::sharedContainer(), PersistenceDirectory::documents()).stored;
    std::cout << millisecondsSince(saving) << " " << stored << std::endl;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "start" && argc == 2) return start();
    if (mode == "instantiate" && argc == 2) return instantiate();
    if (mode == "save" && argc == 4) return save(std::stoul(argv[2]), std::stof(argv[3]));
    std::cerr << "usage: user_presets_probe start | instantiate | save INDEX CUTOFF" << std::endl;
    return 1;
}
