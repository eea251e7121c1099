#include "AudioUnitViewController.h"
#include "Bundle.h"
#include "LV2PluginDefinition.h"
#include "MakerAddresses.h"
#include "PresetsListStore.h"
#include "SXLog.h"
#include "SubhowlAudioUnit.h"
#include "SubhowlBundles.h"
#include "SubhowlStoryboards.h"
#include "UIDevice.h"
#include "UIStoryboard.h"
#include "UserPresetBundle.h"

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

// The interface: the extension's view controller from its storyboard, given the live unit before its view
// loads, on the tablet's layout (a host's window is no phone). The plug-in's own container is the plain one.
std::shared_ptr<UIViewController> makeInterface(const std::shared_ptr<AUAudioUnit>& unit) {
    static const bool registered = [] {
        SubhowlStoryboards::registerAll();
        AudioUnitViewController::registerScene();
        return true;
    }();
    (void)registered;
    UIDevice::current().setUserInterfaceIdiom(UIUserInterfaceIdiom::pad);
    auto controller = std::dynamic_pointer_cast<AudioUnitViewController>(
        UIStoryboard::make(AudioUnitViewController::storyboardName)->instantiateInitialViewController());
    if (controller) controller->setAudioUnit(unit);
    return controller;
}

// A new instance plays the first factory preset and names it; a host's restore replaces it. The bundle's port
// defaults are made from such an instance, so the host's ports, its generic controls and every state it saves
// (which carries the ports' values, handed back when restored) agree with the sound from the start, whatever the
// user's list holds: a host that sets every port to its default hands the instance the values it already holds.
std::shared_ptr<AUAudioUnit> makeUnit() {
    findResources();
    auto unit = SubhowlAudioUnit::make();
    unit->loadFirstFactoryPreset();
    return unit;
}

// What lives as long as any instance: the user's list offered to hosts beside the bundle, kept in step by a worker
// that never holds up the host's thread (the Turtle generator, which reads the factory list alone, makes no
// instance). As the first instance comes, changes kept in files beside the list (by an earlier run, the app or
// another host) are written as soon as the list can be. As the last instance goes (the host unloads the plug-in), a
// change of the list still kept for another program's lock gets its last attempt, the offer still following it,
// waiting no longer than a window may: what cannot be written then is kept in a file for the next instance or app,
// and said in the host's log.
class WhileInstancesLive {
public:
    explicit WhileInstancesLive(const std::shared_ptr<PresetsList>& list) : list_(list), offer_(list) {
        list_->saveKeptChanges();
    }
    ~WhileInstancesLive() { list_->finishUnsavedChange(); }
    WhileInstancesLive(const WhileInstancesLive&) = delete;
    WhileInstancesLive& operator=(const WhileInstancesLive&) = delete;

private:
    std::shared_ptr<PresetsList> list_;
    UserPresetBundle offer_;
};

std::shared_ptr<void> offerUserPresets() { return std::make_shared<WhileInstancesLive>(PresetsList::shared()); }

SubhowlAudioUnit& subhowlUnit(AUAudioUnit& unit) { return static_cast<SubhowlAudioUnit&>(unit); }

}  // namespace

const LV2PluginDefinition& lv2PluginDefinition() {
    static const LV2PluginDefinition definition{
        UserPresetBundle::pluginURI,
        "Subhowl",
        makeUnit,
        makeInterface,
        MakerAddresses::makerName(),
        [](AUAudioUnit& unit) { return subhowlUnit(unit).currentPresetRecord(); },
        [](AUAudioUnit& unit, const nlohmann::json& record) { return subhowlUnit(unit).loadPresetRecord(record); },
        offerUserPresets};
    return definition;
}
