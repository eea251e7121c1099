#include "Bundle.h"
#include "LV2PluginDefinition.h"
#include "PresetsListStore.h"
#include "SXLog.h"
#include "SubhowlAudioUnit.h"
#include "SubhowlBundles.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// The folder the host loaded this library from: the bundle's folder. The path is taken as the host gave it,
// not resolved: a library installed as a symbolic link still belongs to the bundle that holds the link.
std::filesystem::path ownFolder() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<const void*>(&ownFolder), &info) || !info.dli_fname) return {};
    std::error_code error;
    const auto library = std::filesystem::absolute(info.dli_fname, error);
    return error ? std::filesystem::path{} : library.lexically_normal().parent_path();
}

bool readable(const std::filesystem::path& file) { return std::ifstream(file).good(); }

void logMissing(const char* what, const std::filesystem::path& path) {
    SXLogTo(SXSettings::fileHandling(), OSLogType::error, "The bundle's", what, path.string(),
            "is missing or unreadable");
}

// The plug-in reads its resources from its own bundle only: the factory preset list beside the library and
// the waveforms' bundle in the folder below it. Whatever is missing there is said once, with its path; the
// instrument then plays without it (no presets, or silence) rather than reading anywhere else.
void findResources() {
    static const bool found = [] {
        if (const char* named = std::getenv("SX_MAIN_BUNDLE"); named && *named) return true;  // chosen explicitly
        const auto folder = ownFolder();
        if (folder.empty()) return false;
        Bundle::setMain(std::make_shared<Bundle>(folder));
        const auto list = folder / (std::string(PresetsListStore::factoryResourceName) + "." +
                                    PresetsListStore::factoryResourceType);
        if (!readable(list)) logMissing("factory preset list", list);

        const auto assetsFolder = folder / SubhowlBundles::assetsFolderName;
        auto assets = std::make_shared<Bundle>(assetsFolder);
        if (assets->bundleIdentifier() != SubhowlBundles::assetsIdentifier) {
            logMissing("assets bundle", assetsFolder / Bundle::infoFileName);
            return false;
        }
        Bundle::registerBundle(assets);
        if (assets->urls("wav", SubhowlBundles::tunedWavesFolder).empty())
            logMissing("waveform folder", assetsFolder / SubhowlBundles::tunedWavesFolder);
        return true;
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
