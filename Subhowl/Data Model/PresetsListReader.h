#pragma once

#include "SubhowlPreset.h"

#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

// Reads a preset list file's bytes into presets one element at a time: only the element being read is held as
// parsed JSON, so a long list costs its presets and little more. Each object of the top-level array becomes a
// preset through SubhowlPreset::fromDictionary(), exactly as if the whole file had been parsed first; other
// elements are skipped.
class PresetsListReader {
public:
    // None when the bytes are not JSON or their top level is not an array, or when `stop` was requested before
    // the last preset was read.
    static std::optional<std::vector<std::shared_ptr<SubhowlPreset>>> read(const std::string& bytes,
                                                                           const std::stop_token& stop = {});
};
