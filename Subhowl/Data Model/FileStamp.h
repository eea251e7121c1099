#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

// Which file stands at a path, as far as telling a replaced file goes: files written by renaming a new one over the
// old get a new inode each time, so two stamps alike mean the file was not written in between.
struct FileStamp {
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t modifiedSeconds = 0, modifiedNanoseconds = 0;

    // None: no file there.
    static std::optional<FileStamp> of(const std::filesystem::path& file);
    bool operator==(const FileStamp&) const = default;
};
