#include "Bundle.h"
#include "LV2PluginDefinition.h"
#include "PresetsListStore.h"
#include "SubhowlAudioUnit.h"
#include "SubhowlBundles.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>

namespace {

// The folder of the file holding this code: the bundle's folder when a host loaded the plug-in.
std::filesystem::path ownFolder() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<const void*>(&ownFolder), &info) || !info.dli_fname) return {};
    std::error_code error;
    return std::filesystem::canonical(info.dli_fname, error).parent_path();
}

// The plug-in's resources: those the bundle carries (its factory preset list beside the library, the
// waveforms below it), else, run from the build tree, the folders this build generated.
void findResources() {
    static const bool found = [] {
        if (const char* named = std::getenv("SX_MAIN_BUNDLE"); named && *named) return true;
        const auto folder = ownFolder();
        const auto list = std::string(PresetsListStore::factoryResourceName) + "." +
                          PresetsListStore::factoryResourceType;
        std::error_code error;
        if (!folder.empty() && std::filesystem::exists(folder / list, error)) {
            Bundle::setMain(Bundle::atPath(folder));
            return true;
        }
        return SubhowlBundles::useBuildResourcesAsMainBundleIfNeeded();
    }();
    (void)found;
}

}  // namespace

const LV2PluginDefinition& lv2PluginDefinition() {
    static const LV2PluginDefinition definition{"urn:subhowl:instrument", "Subhowl", [] {
        findResources();
        return std::static_pointer_cast<AUAudioUnit>(SubhowlAudioUnit::make());
    }};
    return definition;
}
