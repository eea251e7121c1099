#include "UserPresetBundle.h"

#include "FileManager.h"
#include "FilePersistence.h"
#include "LocalizedError.h"
#include "SXLog.h"
#include "UserPresetBundleLayout.h"

#include <algorithm>
#include <set>
#include <system_error>
#include <unordered_map>

namespace {

std::optional<std::string> contentsOf(const std::filesystem::path& file) {
    try {
        return FilePersistence::readContents(file);
    } catch (const std::exception&) {
        return std::nullopt;  // none, or unreadable: written anew
    }
}

void replace(const std::filesystem::path& file, const std::string& text) {
    FilePersistence::writeAtomically(URL::fileURLWithPath(file), text);
}

// The preset files of the folder that no entry names any more.
void removeUnnamed(const std::filesystem::path& folder, const std::vector<UserPresetBundleLayout::Entry>& entries) {
    std::set<std::string> named;
    for (const auto& entry : entries) named.insert(entry.fileName);
    std::vector<std::filesystem::path> unnamed;
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
        const std::string name = file.path().filename().string();
        if (UserPresetBundleLayout::isPresetFileName(name) && !named.contains(name)) unnamed.push_back(file.path());
    }
    for (const auto& file : unnamed) std::filesystem::remove(file);
}

}  // namespace

std::string UserPresetBundle::presetKey() { return std::string(pluginURI) + "#preset"; }

PresetsList::Presets UserPresetBundle::offered(const PresetsList::Presets& list, const PresetsList::Presets& factory) {
    std::unordered_map<std::string, std::vector<const SubhowlPreset*>> factoryByUid;
    for (const auto& preset : factory)
        if (preset) factoryByUid[preset->uid()].push_back(preset.get());
    PresetsList::Presets offered;
    for (const auto& preset : list) {
        if (!preset) continue;
        const auto same = factoryByUid.find(preset->uid());
        const bool standsInFactory =
            same != factoryByUid.end() && std::ranges::any_of(same->second, [&](const SubhowlPreset* original) {
                return original->name() == preset->name() && original->soundsAs(*preset);
            });
        if (!standsInFactory) offered.push_back(preset);
    }
    return offered;
}

std::optional<std::filesystem::path> UserPresetBundle::folder() {
    const auto home = FileManager::defaultManager().homeDirectoryForCurrentUser();
    if (!home) return std::nullopt;
    return home->fileSystemPath() / ".lv2" / folderName;
}

std::string UserPresetBundle::write(const PresetsList::Presets& stored, const PresetsList::Presets& factory) {
    using Layout = UserPresetBundleLayout;
    const auto place = folder();
    if (!place) return {};  // no home: no LV2 folder of the user's either
    const auto entries = Layout::entries(offered(stored, factory));
    const auto manifestFile = *place / fileName, indexFile = *place / indexFileName;
    std::error_code error;
    if (entries.empty() && !std::filesystem::exists(manifestFile, error)) return {};
    try {
        std::filesystem::create_directories(*place);
        const std::string manifest = Layout::manifest(entries), index = Layout::index(entries);
        const auto manifestWritten = contentsOf(manifestFile), indexWritten = contentsOf(indexFile);
        const auto written = indexWritten ? Layout::parseIndex(*indexWritten) : std::nullopt;
        const bool manifestCurrent = manifestWritten == manifest;
        // A file the index vouches for is as written, unless a host removed it with its manifest entry. Without an
        // index each file is compared with what it should say.
        std::vector<const Layout::Entry*> changed;
        for (const auto& entry : entries) {
            const auto file = *place / entry.fileName;
            if (written) {
                const auto known = written->find(entry.fileName);
                if (known != written->end() && known->second == entry.fingerprint &&
                    (manifestCurrent || std::filesystem::exists(file, error)))
                    continue;
            } else if (contentsOf(file) == Layout::presetFile(entry)) {
                continue;
            }
            changed.push_back(&entry);
        }
        if (changed.empty() && manifestCurrent && indexWritten == index) return {};
        // The index vouches for the files only once they are all written: a failure on the way leaves none, and
        // the next write compares every file.
        std::filesystem::remove(indexFile);
        for (const auto* entry : changed) replace(*place / entry->fileName, Layout::presetFile(*entry));
        // The files first: a host reading the new manifest finds every file it names.
        if (!manifestCurrent) replace(manifestFile, manifest);
        if (!manifestCurrent || !written) removeUnnamed(*place, entries);
        replace(indexFile, index);
        return {};
    } catch (const std::exception& failure) {
        const auto* described = dynamic_cast<const LocalizedError*>(&failure);
        const std::string why = described ? described->localizedDescription() : failure.what();
        SXLogTo(SXSettings::fileHandling(), OSLogType::error, "The presets for plug-in hosts", place->string(),
                "could not be written:", why);
        return why;
    }
}

UserPresetBundle::UserPresetBundle(const std::shared_ptr<PresetsList>& list) {
    if (!list) return;
    // The factory list as the bundle it ships in: read once.
    auto factory = std::make_shared<const PresetsList::Presets>(list->factoryPresets().value_or(PresetsList::Presets{}));
    follower_ = std::make_shared<const PresetsList::StoredListFollower>(
        [factory](const PresetsList::Presets& stored) { return write(stored, *factory); });
    list->setStoredListFollower(follower_);
    list->updateStoredListFollower();
}
