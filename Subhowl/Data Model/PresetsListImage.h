#pragma once

#include "SubhowlPreset.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A preset list file as a process last read or wrote it, kept compactly beside the presets: for each preset, in
// file order, its uid, its position and its content (its encoding without the position, as compact JSON text).
// What a save or a follow compares its own list with, to tell what changed where.
class PresetsListImage {
public:
    struct Entry {
        std::string uid;
        std::int64_t position = 0;
        std::string content;
        bool operator==(const Entry&) const = default;
    };

    PresetsListImage() = default;
    // An image kept elsewhere (a kept change's base), entry by entry.
    explicit PresetsListImage(std::vector<Entry> entries) : entries_(std::move(entries)) {}
    // Presets that cannot be encoded are left out.
    static PresetsListImage of(const std::vector<std::shared_ptr<SubhowlPreset>>& presets);
    // The content an image keeps of a preset: what tells whether it changed; none when it cannot be encoded
    // (a value that is not a finite number).
    static std::optional<std::string> contentOf(const SubhowlPreset& preset);

    const std::vector<Entry>& entries() const { return entries_; }
    bool operator==(const PresetsListImage&) const = default;

private:
    std::vector<Entry> entries_;
};
