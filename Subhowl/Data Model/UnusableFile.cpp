/*
 * Renames an unusable file within its folder, under a name stamped with the UTC time it was found.
 * Failures come back as none.
 */
#include "UnusableFile.h"

#include <ctime>
#include <system_error>

std::string UnusableFile::badFileSuffix(std::chrono::system_clock::time_point foundBad) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(foundBad);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    // The suffix takes 21 characters for a four-digit year, plus the terminator.
    char text[32];
    std::strftime(text, sizeof text, ".bad-%Y%m%dT%H%M%SZ", &utc);
    return text;
}

std::optional<std::filesystem::path> UnusableFile::setAside(const std::string& fileName,
                                                            const PersistenceDirectory& directory,
                                                            std::chrono::system_clock::time_point foundBad) {
    namespace fs = std::filesystem;
    fs::path from;
    try {
        from = FilePersistence::url(fileName, directory).fileSystemPath();
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const fs::path folder = from.parent_path();
    const std::string stem = from.filename().string() + badFileSuffix(foundBad);
    fs::path to = folder / stem;
    std::error_code error;
    // The link itself is examined, so a dangling symbolic link counts as taken too; a POSIX rename
    // would silently replace it. Numbering starts at "-2" and ends at "-1000".
    for (int n = 2; fs::exists(fs::symlink_status(to, error)); ++n) {
        if (n > 1000) return std::nullopt;
        to = folder / (stem + "-" + std::to_string(n));
    }
    fs::rename(from, to, error);
    if (error) return std::nullopt;
    return to;
}
