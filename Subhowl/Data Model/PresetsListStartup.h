#pragma once

#include "SubhowlPreset.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// Reading a preset list file at start-up and after every save. A file that parses as a JSON array is a list, even
// an empty one; anything else is no list, so that a damaged file never replaces the user's presets with an empty
// list.
class PresetsListStartup {
public:
    // The presets of a preset list file's bytes; none when they are not JSON or not an array.
    static std::optional<std::vector<std::shared_ptr<SubhowlPreset>>> parse(const std::string& bytes);
};
