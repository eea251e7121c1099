/*
 * Takes a stamp from one stat call, which follows symbolic links.
 */
#include "FileStamp.h"

#include <sys/stat.h>

std::optional<FileStamp> FileStamp::of(const std::filesystem::path& file) {
    struct stat info {};
    // Any failure gives none, a denied path included.
    if (::stat(file.c_str(), &info) != 0) return std::nullopt;
    return FileStamp{std::uint64_t(info.st_dev), std::uint64_t(info.st_ino), std::uint64_t(info.st_size),
                     std::int64_t(info.st_mtim.tv_sec), std::int64_t(info.st_mtim.tv_nsec)};
}
