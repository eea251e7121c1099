#pragma once

#include "AudioComponentRegistry.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class LV2FolderWatcher;
class LV2World;

// The LV2 plug-ins installed on the machine, as the registry's installed components: one reading of the search
// path's folders (LV2World), kept until the folders change (seen by the watcher) or LV2_PATH names others. Each
// entry makes a hosted unit (LV2AudioUnit) of its plug-in from the reading it was listed from.
class LV2PluginCatalog : public AudioComponentRegistry::InstalledComponents,
                         public std::enable_shared_from_this<LV2PluginCatalog> {
public:
    static std::shared_ptr<LV2PluginCatalog> shared();

    std::vector<AudioComponentRegistry::Entry> entries() override;
    std::optional<AudioComponentRegistry::Entry> find(const AudioComponentDescription& description) override;

    // The folders are watched while a token is held. A burst of changes marks the reading out of date and posts
    // kAudioComponentRegistrationsChangedNotification once, on the watcher's thread.
    std::shared_ptr<void> watch();

private:
    struct Watching;

    LV2PluginCatalog() = default;
    // The current reading, read again first when it is out of date.
    std::shared_ptr<LV2World> currentWorld();
    void foldersChanged();
    static AudioComponentRegistry::Entry entryOf(const std::shared_ptr<LV2World>& world, std::size_t index);

    std::mutex mutex_;  // the reading and the watching; never held while a notification is posted
    std::shared_ptr<LV2World> world_;
    bool outOfDate_ = true;
    std::weak_ptr<Watching> watching_;
};
