/*
 * Lists the installed plug-ins as component entries and keeps that list current. currentWorld()
 * caches one reading of the search folders and replaces it when the folders differ or a watcher
 * has reported a change; entries() goes through it, while find() uses the cached reading as it
 * stands. mutex_ guards the cached world, its out-of-date mark and the watcher, and is released
 * before a notification is posted or an old watcher destroyed.
 */
#include "LV2PluginCatalog.h"

#include "LV2AudioUnit.h"
#include "LV2FolderWatcher.h"
#include "LV2SearchPath.h"
#include "LV2World.h"
#include "NotificationCenter.h"

// A holder of watch()'s result keeps this object, not the watcher, so currentWorld() can swap the
// watcher underneath without the holder noticing.
struct LV2PluginCatalog::Watching {
    std::unique_ptr<LV2FolderWatcher> watcher;
};

std::shared_ptr<LV2PluginCatalog> LV2PluginCatalog::shared() {
    static const std::shared_ptr<LV2PluginCatalog> catalog(new LV2PluginCatalog);
    return catalog;
}

std::shared_ptr<LV2World> LV2PluginCatalog::currentWorld() {
    const auto folders = LV2SearchPath::folders();
    std::shared_ptr<Watching> watching;
    {
        const std::lock_guard lock(mutex_);
        if (world_ && !outOfDate_ && world_->folders() == folders) return world_;
        // Cleared before the new world is made: a change reported meanwhile waits for the lock in
        // foldersChanged() and marks the new world out of date.
        outOfDate_ = false;
        world_ = std::make_shared<LV2World>(folders);
        watching = watching_.lock();
        if (!watching || watching->watcher->folders() == folders) return world_;
    }
    // LV2_PATH names other folders: those are watched from now on. (Outside the lock: a watcher being replaced
    // may be calling foldersChanged.)
    auto replacement = std::make_unique<LV2FolderWatcher>(folders, [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->foldersChanged();
    });
    std::unique_ptr<LV2FolderWatcher> old;
    std::shared_ptr<LV2World> world;
    {
        const std::lock_guard lock(mutex_);
        // The old watcher is moved out here and destroyed only on return. Its destructor joins its
        // thread, which may be waiting for mutex_ in foldersChanged(), so destroying it under the
        // lock could hang.
        old = std::exchange(watching->watcher, std::move(replacement));
        // Read again, since another thread may have replaced the world while the lock was free.
        world = world_;
    }
    return world;
}

std::vector<AudioComponentRegistry::Entry> LV2PluginCatalog::entries() {
    auto world = currentWorld();
    std::vector<AudioComponentRegistry::Entry> list;
    for (std::size_t i = 0; i < world->plugins().size(); ++i) list.push_back(entryOf(world, i));
    return list;
}

// Never reads the folders: it finds nothing until currentWorld() has made a world, and then
// searches that one even when it is out of date.
std::optional<AudioComponentRegistry::Entry> LV2PluginCatalog::find(const AudioComponentDescription& description) {
    std::shared_ptr<LV2World> world;
    {
        const std::lock_guard lock(mutex_);
        world = world_;
    }
    if (!world) return std::nullopt;
    for (std::size_t i = 0; i < world->plugins().size(); ++i)
        if (world->plugins()[i].description.sameComponent(description)) return entryOf(world, i);
    return std::nullopt;
}

AudioComponentRegistry::Entry LV2PluginCatalog::entryOf(const std::shared_ptr<LV2World>& world, std::size_t index) {
    const LV2PluginInfo& info = world->plugins()[index];
    AudioComponentRegistry::Entry entry;
    entry.description = info.description;
    entry.name = info.name;
    entry.manufacturerName = info.manufacturerName;
    entry.version = info.version;
    entry.uri = info.uri;
    // The unit is made of the reading the entry came from, by the plug-in's URI alone.
    entry.factory = [world, uri = info.uri](const AudioComponentDescription& description,
                                            AudioComponentInstantiationOptions options) -> std::shared_ptr<AUAudioUnit> {
        return std::make_shared<LV2AudioUnit>(world, uri, description, options);
    };
    return entry;
}

std::shared_ptr<void> LV2PluginCatalog::watch() {
    const std::lock_guard lock(mutex_);
    // The catalog holds the watching only weakly: callers share one while any of them keeps it,
    // and it ends with the last.
    if (auto watching = watching_.lock()) return watching;
    auto watching = std::make_shared<Watching>();
    watching->watcher = std::make_unique<LV2FolderWatcher>(LV2SearchPath::folders(), [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->foldersChanged();
    });
    watching_ = watching;
    return watching;
}

// Runs on the watcher's thread and only marks the world; the folders are read at the next
// currentWorld(). The notification is posted after the lock is released, as an observer that lists
// the components in reply needs mutex_ too.
void LV2PluginCatalog::foldersChanged() {
    {
        const std::lock_guard lock(mutex_);
        outOfDate_ = true;
    }
    NotificationCenter::defaultCenter().post(kAudioComponentRegistrationsChangedNotification);
}
