#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

// What tells a file on disk from the same path written again: its resolved path, size and modification time, and a
// hash of its last bytes (the modification time ticks in milliseconds, and a file written again within one tick
// with as many bytes would otherwise pass for the old one; compressed audio files end in their last packets or, for
// MP4, in their index).
struct AudioFileStamp {
    std::string path;
    std::uintmax_t size = 0;
    std::filesystem::file_time_type::rep modified = 0;
    std::size_t tail = 0;
    bool operator==(const AudioFileStamp&) const = default;

    static constexpr std::size_t kTailBytes = 4096;
    // None when the file cannot be looked at.
    static std::optional<AudioFileStamp> of(const std::filesystem::path& path);
};
