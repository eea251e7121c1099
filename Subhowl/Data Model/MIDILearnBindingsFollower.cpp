#include "MIDILearnBindingsFollower.h"

#include "AppGroup.h"
#include "AppSetting.h"
#include "Conductor.h"
#include "FilePersistence.h"
#include "FileWatcher.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <mutex>

struct MIDILearnBindingsFollower::Followed {
    std::weak_ptr<Conductor> conductor;
    std::optional<std::vector<MIDICCDefinition>> taken;  // the file's bindings the conductor took last
};

struct MIDILearnBindingsFollower::Watch {
    std::mutex mutex;  // the followers and what each took; held while the file is read, so that none misses a save
    std::vector<std::weak_ptr<Followed>> followers;
    std::unique_ptr<FileWatcher> watcher;  // last: it goes first, before what it reaches

    // Under the mutex.
    void bringInStep(const std::optional<std::vector<MIDICCDefinition>>& stored) {
        std::erase_if(followers, [](const auto& follower) { return follower.expired(); });
        for (const auto& follower : followers)
            if (const auto followed = follower.lock()) take(*followed, stored);
    }
    static void take(Followed& followed, const std::optional<std::vector<MIDICCDefinition>>& stored) {
        if (!stored || stored == followed.taken) return;
        if (const auto conductor = followed.conductor.lock()) conductor->applyMIDICCDefinitions(*stored);
        followed.taken = stored;
    }
};

namespace {

// The process's one watch, while a follower holds it. Never destroyed: a follower may end during static destruction.
struct CurrentWatch {
    std::mutex mutex;
    std::weak_ptr<MIDILearnBindingsFollower::Watch> watch;
};
CurrentWatch& currentWatch() {
    static auto* current = new CurrentWatch();
    return *current;
}

std::shared_ptr<MIDILearnBindingsFollower::Watch> sharedWatch() {
    auto& current = currentWatch();
    std::lock_guard lock(current.mutex);
    if (auto watch = current.watch.lock()) return watch;
    auto watch = std::make_shared<MIDILearnBindingsFollower::Watch>();
    current.watch = watch;
    try {
        const std::filesystem::path folder = AppGroup::sharedContainer().url().fileSystemPath();
        watch->watcher = std::make_unique<FileWatcher>(folder, AppSetting::fileName,
                                                       [] { MIDILearnBindingsFollower::settingsFileChanged(); });
    } catch (const std::exception&) {
        // No shared container: there is no file to follow; the documents folder's copy is read as the follower starts.
    }
    return watch;
}

std::optional<std::vector<MIDICCDefinition>> bindingsIn(const PersistenceDirectory& place) {
    try {
        if (!FilePersistence::exists(AppSetting::fileName, place)) return std::nullopt;
        const auto dictionary = nlohmann::json::parse(FilePersistence::retrieveData(AppSetting::fileName, place),
                                                      nullptr, false);
        if (!dictionary.is_object()) return std::nullopt;
        return AppSetting::fromDictionary(dictionary)->midiCCs();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

MIDILearnBindingsFollower::MIDILearnBindingsFollower(const std::shared_ptr<Conductor>& conductor)
    : watch_(sharedWatch()), followed_(std::make_shared<Followed>()) {
    followed_->conductor = conductor;
    std::lock_guard lock(watch_->mutex);
    watch_->followers.push_back(followed_);
    Watch::take(*followed_, storedBindings());
}

MIDILearnBindingsFollower::~MIDILearnBindingsFollower() {
    {
        std::lock_guard lock(watch_->mutex);
        std::erase_if(watch_->followers, [this](const auto& follower) {
            return follower.expired() || follower.lock() == followed_;
        });
    }
    // The last follower's end ends the watch, and with it the watcher's thread.
}

std::optional<std::vector<MIDICCDefinition>> MIDILearnBindingsFollower::storedBindings() {
    if (auto shared = bindingsIn(AppGroup::sharedContainer())) return shared;
    return bindingsIn(PersistenceDirectory::documents());
}

void MIDILearnBindingsFollower::settingsFileChanged() {
    std::shared_ptr<Watch> watch;
    {
        auto& current = currentWatch();
        std::lock_guard lock(current.mutex);
        watch = current.watch.lock();
    }
    if (!watch) return;
    std::lock_guard lock(watch->mutex);
    watch->bringInStep(storedBindings());
}
