/*
 * Builds a stamp from a file's metadata and a hash of its last bytes, giving up with nullopt at
 * the first step that fails.
 */
#include "AudioFileStamp.h"

#include <algorithm>
#include <fstream>

std::optional<AudioFileStamp> AudioFileStamp::of(const std::filesystem::path& path) {
    std::error_code error;
    auto resolved = std::filesystem::weakly_canonical(path, error);
    if (error) return std::nullopt;
    const auto size = std::filesystem::file_size(resolved, error);
    if (error) return std::nullopt;
    const auto modified = std::filesystem::last_write_time(resolved, error);
    if (error) return std::nullopt;
    std::ifstream in(resolved, std::ios::binary);
    std::string tail(std::size_t(std::min<std::uintmax_t>(size, kTailBytes)), '\0');
    // A 10000-byte file is read from offset 5904; one shorter than kTailBytes is hashed whole,
    // from offset 0.
    in.seekg(std::streamoff(size - tail.size()));
    if (!in.read(tail.data(), std::streamsize(tail.size()))) return std::nullopt;
    return AudioFileStamp{resolved.string(), size, modified.time_since_epoch().count(), std::hash<std::string>{}(tail)};
}
