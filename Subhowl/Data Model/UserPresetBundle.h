#pragma once

#include "PresetsList.h"
#include "UserPresetBundleWorker.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

// The user's presets offered to LV2 hosts, which find presets in the bundles of their LV2 folders when they start:
// one preset bundle in the user's ~/.lv2, kept in step with the preset list by the app and the plug-in. It lists
// each preset of the list that the plug-in's own bundle does not list as it stands (one the user made, or a
// factory preset they changed or renamed), the way that bundle lists its factory presets: its label, its values on
// the control ports and its record as the preset's state, by which the plug-in finds it (UserPresetBundleLayout).
//
// The list is the one truth: the bundle is written from it, under the list file's lock, and never read back into
// it. A host that deletes one of these presets deletes it from the bundle only, until the list is next saved; a
// bundle deleted whole, or a file of it, is written again. Each file is replaced atomically: a host reading
// meanwhile reads the old file or the new, never a mix.
class UserPresetBundle {
public:
    // The plug-in the presets apply to, and the state property its presets carry their record in.
    static constexpr const char* pluginURI = "urn:subhowl:instrument";
    static std::string presetKey();
    // Beside the bundles hosts save their own presets in, named apart from the plug-in's bundle (subhowl.lv2),
    // which may be installed in the same folder.
    static constexpr const char* folderName = "subhowl-presets.lv2";
    static constexpr const char* fileName = "manifest.ttl";
    // Beside the manifest, for this system alone: the fingerprint of each preset file as it was last written, so
    // that a write rewrites only the files of presets that changed.
    static constexpr const char* indexFileName = ".written";
    // A save writes this many files of the bundle at most itself, while it holds the list's lock; a save that
    // leaves more to write (a bundle deleted, or the first of a long list) leaves them to the worker.
    static constexpr std::size_t filesWrittenBySave = 32;

    // The presets of `list` that none of `factory` stands for: none has their uid, name and sound. In list order.
    static PresetsList::Presets offered(const PresetsList::Presets& list, const PresetsList::Presets& factory);
    // ~/.lv2/subhowl-presets.lv2 of the file manager's home; none without a home.
    static std::optional<std::filesystem::path> folder();

    // Keeps the bundle in step with the list while this lives: a worker of its own brings it in step with the list
    // file now, off the thread that makes this (a host's, at its first instance), and each save of the list writes
    // what it changed before it lets the lock go (PresetsList::StoredListFollower), or hands it to the worker. A
    // list stored nowhere has no worker: its saves write all they change. Nothing without a home.
    explicit UserPresetBundle(const std::shared_ptr<PresetsList>& list);
    // Stops the worker and waits for it.
    ~UserPresetBundle();
    UserPresetBundle(const UserPresetBundle&) = delete;
    UserPresetBundle& operator=(const UserPresetBundle&) = delete;

    // Whether the worker has a catch-up under way or asked for.
    bool isCatchingUp() const;

private:
    std::shared_ptr<UserPresetBundleWorker> worker_;
    std::shared_ptr<const PresetsList::StoredListFollower> follower_;  // let go first: saves stop handing work over
};
