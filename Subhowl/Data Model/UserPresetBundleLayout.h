#pragma once

#include "PresetsList.h"

#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

// The files of the user's preset bundle, laid out as LV2 preset bundles are: a small manifest that names each
// preset and points to its own file, which holds its label, its values on the control ports and its record as the
// preset's state. Hosts read every bundle's manifest when they start, so it carries no more than that; a preset's
// file is read only by a host that lists or loads this plug-in's presets.
class UserPresetBundleLayout {
public:
    struct Entry {
        std::shared_ptr<SubhowlPreset> preset;
        std::string uri;          // from its uid, which stays as the list changes; bounded as the file name is
        std::string fileName;     // from its uid too, safe in any folder: never the user's text as it stands
        std::string label;        // what hosts list it as: its name, unless another preset has that name
        std::string fingerprint;  // of what its file says: a changed preset has another
    };

    // The entries of `presets`, in list order, uris and file names unique even for a uid listed twice or two uids
    // apart only in letter case (on a folder that ignores case); a preset that cannot be encoded (a value that is
    // not finite) is left out. Hosts keep one entry per label, and list the plug-in's own presets (named
    // `factoryNames`) beside these: each label is one of its own. Cheap: no record is made. Stops early, making
    // none, when `stop` is requested.
    static std::vector<Entry> entries(const PresetsList::Presets& presets,
                                      const std::vector<std::string>& factoryNames = {},
                                      const std::stop_token& stop = {});
    // The manifest naming the entries, in the order of their file names: the same whatever the list's order.
    static std::string manifest(const std::vector<Entry>& entries);
    // An entry's own file; its record, as the state carries it, leaves out the list position.
    static std::string presetFile(const Entry& entry);

    // What the bundle's index says: the fingerprint of each file it vouches for, one "name fingerprint" line a
    // file, in the order of their names.
    static std::string index(const std::map<std::string, std::string>& fingerprints);
    // None for text that is not such an index.
    static std::optional<std::map<std::string, std::string>> parseIndex(const std::string& text);
    // Whether a file of the folder is one of the presets' files (the manifest and the index are not).
    static bool isPresetFileName(const std::string& name);
    // Whether a file of the folder is a temporary one of the bundle's own files, which a write renames over its
    // file when it is whole: one that is still there was left by a write cut short.
    static bool isTemporaryFileName(const std::string& name);
};
