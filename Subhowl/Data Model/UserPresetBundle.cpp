#include "UserPresetBundle.h"

#include "FileManager.h"
#include "PresetsListStore.h"
#include "UserPresetBundleFolder.h"
#include "UserPresetBundleLayout.h"

#include <algorithm>
#include <unordered_map>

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

namespace {

// A save's part, under the list's lock, with the list as it stored it: the few files it changed, else the worker's
// (none: all of them).
std::string keepInStep(const PresetsList::Presets& stored, const std::filesystem::path& place,
                       const PresetsList::Presets& factory, const std::vector<std::string>& factoryNames,
                       UserPresetBundleWorker* worker) {
    const auto entries = UserPresetBundleLayout::entries(UserPresetBundle::offered(stored, factory), factoryNames);
    UserPresetBundleFolder folder(place);
    try {
        if (entries.empty() && !folder.exists()) return {};  // nothing to offer, and no bundle to empty
        // Without an index, every file counts as changed: comparing them is the worker's.
        const auto changed = folder.changed(entries, !worker);
        if (worker && changed.size() > UserPresetBundle::filesWrittenBySave) {
            worker->catchUp();
            return worker->takeFailure();
        }
        folder.replace(changed);
        folder.finish(entries);
        if (worker) worker->takeFailure();  // in step now, whatever failed before
        return {};
    } catch (const std::exception& failure) {
        return folder.failed(failure);
    }
}

}  // namespace

UserPresetBundle::UserPresetBundle(const std::shared_ptr<PresetsList>& list) {
    const auto place = folder();
    if (!list || !place) return;
    // The factory list as the bundle it ships in: read once.
    auto factory = list->factoryPresets().value_or(PresetsList::Presets{});
    std::vector<std::string> factoryNames;
    for (const auto& preset : factory) factoryNames.push_back(preset->name());
    // The worker follows the stored list file: none without one.
    const auto& store = list->store();
    if (store && store->container()) {
        try {
            const auto listFolder = store->container()->url().fileSystemPath();
            worker_ = std::make_shared<UserPresetBundleWorker>(
                UserPresetBundleWorker::Places{listFolder, *place, list, factory, factoryNames});
        } catch (const std::exception&) {
            // no shared folder: no list stored to follow
        }
    }
    std::weak_ptr<UserPresetBundleWorker> worker = worker_;
    const bool followed = worker_ != nullptr;
    follower_ = std::make_shared<const PresetsList::StoredListFollower>(
        [place = *place, factory, factoryNames, worker, followed](const PresetsList::Presets& stored) -> std::string {
            const auto working = worker.lock();
            if (followed && !working) return {};  // going: the next start catches up
            return keepInStep(stored, place, factory, factoryNames, working.get());
        });
    list->setStoredListFollower(follower_);
}

UserPresetBundle::~UserPresetBundle() = default;

bool UserPresetBundle::isCatchingUp() const { return worker_ && worker_->isBusy(); }
