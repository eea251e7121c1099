#pragma once

#include "PresetsList.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

// The user's presets offered to LV2 hosts, which find presets in the bundles of their LV2 folders when they start:
// one preset bundle in the user's ~/.lv2, kept in step with the preset list by the app and the plug-in. It lists
// each preset of the list that the plug-in's own bundle does not list as it stands (one the user made, or a
// factory preset they changed or renamed), the way that bundle lists its factory presets: its name, its values on
// the control ports and its record as the preset's state, by which the plug-in finds it (UserPresetBundleLayout).
//
// The list is the one truth: the bundle is written from it, under the list file's lock, and never read back into
// it. A host that deletes one of these presets deletes it from the bundle only, until the list is next saved; a
// bundle deleted whole is written again. Each file is replaced atomically: a host reading meanwhile reads the old
// file or the new, never a mix.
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
    // that a save writes only the files of presets that changed. Written last; gone while files are replaced.
    static constexpr const char* indexFileName = ".written";

    // The presets of `list` that none of `factory` stands for: none has their uid, name and sound. In list order.
    static PresetsList::Presets offered(const PresetsList::Presets& list, const PresetsList::Presets& factory);
    // ~/.lv2/subhowl-presets.lv2 of the file manager's home; none without a home.
    static std::optional<std::filesystem::path> folder();

    // Brings the bundle in step with `stored`, the list as stored: writes the files of the presets that changed,
    // the manifest when the presets it names changed, and removes the files of presets no longer offered. A list
    // with nothing to offer writes no bundle where there is none. A failure is logged and returned, in the
    // system's words; empty when the bundle says what the list offers.
    static std::string write(const PresetsList::Presets& stored, const PresetsList::Presets& factory);

    // Keeps the bundle in step with the list while this lives: brings it in step now, and then with every list the
    // list's saves store, under the same lock (PresetsList::StoredListFollower).
    explicit UserPresetBundle(const std::shared_ptr<PresetsList>& list);
    UserPresetBundle(const UserPresetBundle&) = delete;
    UserPresetBundle& operator=(const UserPresetBundle&) = delete;

private:
    std::shared_ptr<const PresetsList::StoredListFollower> follower_;
};
