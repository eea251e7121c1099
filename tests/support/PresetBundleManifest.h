#pragma once

// How many presets an LV2 preset bundle's manifest names, as written by the app and the plug-in (one "a pset:Preset"
// each); none when there is no manifest.

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

inline std::size_t presetsNamedIn(const std::filesystem::path& manifest) {
    std::ifstream file(manifest);
    std::ostringstream text;
    text << file.rdbuf();
    const std::string all = text.str();
    std::size_t count = 0;
    for (auto at = all.find("a pset:Preset"); at != std::string::npos; at = all.find("a pset:Preset", at + 1)) ++count;
    return count;
}
