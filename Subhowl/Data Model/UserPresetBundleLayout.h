#pragma once

#include "PresetsList.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

// The files of the user's preset bundle, laid out as LV2 preset bundles are: a small manifest that names each
// preset and points to its own file, which holds its name, its values on the control ports and its record as the
// preset's state. Hosts read every bundle's manifest when they start, so it carries no more than that; a preset's
// file is read only by a host that lists or loads this plug-in's presets.
class UserPresetBundleLayout {
public:
    struct Entry {
        std::shared_ptr<SubhowlPreset> preset;
        std::string uri;          // from its uid, which stays as the list changes
        std::string fileName;     // from its uid too, safe in any folder: never the user's text as it stands
        std::string fingerprint;  // of what its file says: a changed preset has another
    };

    // The entries of `presets`, in list order, uris and file names unique even for a uid listed twice; a preset
    // that cannot be encoded (a value that is not finite) is left out. Cheap: no record is made.
    static std::vector<Entry> entries(const PresetsList::Presets& presets);
    // The manifest naming the entries, in the order of their file names: the same whatever the list's order.
    static std::string manifest(const std::vector<Entry>& entries);
    // An entry's own file; its record, as the state carries it, leaves out the list position.
    static std::string presetFile(const Entry& entry);

    // What the bundle's index says was written: each file's fingerprint, one "name fingerprint" line a file, in the
    // order of their names.
    static std::string index(const std::vector<Entry>& entries);
    // None for text that is not such an index.
    static std::optional<std::map<std::string, std::string>> parseIndex(const std::string& text);
    // Whether a file of the folder is one of the presets' files (the manifest and the index are not).
    static bool isPresetFileName(const std::string& name);
};
