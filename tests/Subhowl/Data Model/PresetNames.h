#pragma once

// A presets list as the names a person sees, in its order.

#include "PresetsList.h"

#include <string>
#include <vector>

inline std::vector<std::string> names(const PresetsList::Presets& presets) {
    std::vector<std::string> result;
    for (const auto& p : presets) result.push_back(p->name());
    return result;
}
