#pragma once

#include "NotificationCenter.h"
#include "PresetsList.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

// The user's presets offered to LV2 hosts, which find presets in the bundles of their LV2 folders when they start:
// one preset bundle in the user's ~/.lv2, kept in step with the preset list by the app and the plug-in. It lists
// each preset of the list that the plug-in's own bundle does not list as it stands (one the user made, or a
// factory preset they changed or renamed), the way that bundle lists its factory presets: its name, its values on
// the control ports and its record as the preset's state, by which the plug-in finds it. The bundle is one file,
// manifest.ttl, replaced atomically: a host reading it meanwhile reads the old list or the new, never a mix.
class UserPresetBundle {
public:
    // The plug-in the presets apply to, and the state property its presets carry their record in.
    static constexpr const char* pluginURI = "urn:subhowl:instrument";
    static std::string presetKey();
    // Beside the bundles hosts save their own presets in, named apart from the plug-in's bundle (subhowl.lv2),
    // which may be installed in the same folder.
    static constexpr const char* folderName = "subhowl-presets.lv2";
    static constexpr const char* fileName = "manifest.ttl";

    // The presets of `list` that none of `factory` stands for: none has their uid, name and sound. In list order.
    static PresetsList::Presets offered(const PresetsList::Presets& list, const PresetsList::Presets& factory);
    // The bundle's file describing `presets`.
    static std::string manifest(const PresetsList::Presets& presets);
    // ~/.lv2/subhowl-presets.lv2 of the file manager's home; none without a home.
    static std::optional<std::filesystem::path> folder();

    // Writes the bundle for the list as it is now, when the file does not say that already: a list with nothing to
    // offer writes no bundle where there is none. A failure is logged and leaves the file as it was. Whether the
    // bundle now says what the list offers.
    static bool write(const PresetsList& list);

    // Keeps the bundle in step with the list while this lives: writes it now and whenever the list has taken in a
    // change of its stored file (its own save, or one it followed), on the thread that changed it.
    explicit UserPresetBundle(const std::shared_ptr<PresetsList>& list);
    ~UserPresetBundle();
    UserPresetBundle(const UserPresetBundle&) = delete;
    UserPresetBundle& operator=(const UserPresetBundle&) = delete;

private:
    NotificationCenter::ObserverToken observer_;
};
