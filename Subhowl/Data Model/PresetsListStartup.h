#pragma once

#include "SubhowlPreset.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What the stored preset list file gave at start-up.
struct StoredPresetFile {
    enum class State { absent, unreadable, read };
    State state = State::absent;
    std::string bytes;  // when read

    static StoredPresetFile absent() { return {}; }
    static StoredPresetFile unreadable() { return {State::unreadable, {}}; }
    static StoredPresetFile read(std::string bytes) { return {State::read, std::move(bytes)}; }
};

// The start-up choice between the stored preset list and the factory list, without touching any file.
// A stored file that parses as a JSON array is the list, even an empty one. A stored file that exists but
// cannot be read or parsed, or is not an array, is to be kept aside, and the factory list is used instead:
// otherwise the next save would replace the user's presets with an empty list.
class PresetsListStartup {
public:
    enum class Source { storedFile, factoryList, none };

    struct Choice {
        std::vector<std::shared_ptr<SubhowlPreset>> presets;  // in file order, unsorted
        Source source = Source::none;
        bool setStoredFileAside = false;
        std::string problem;  // why the stored file is set aside
    };

    // The factory list's bytes are asked for only when the stored file is not used.
    static Choice choose(const StoredPresetFile& stored,
                         const std::function<std::optional<std::string>()>& factoryBytes);

    // The presets of a preset list file's bytes; none when they are not JSON or not an array.
    static std::optional<std::vector<std::shared_ptr<SubhowlPreset>>> parse(const std::string& bytes);
};
