#pragma once

#include "FilePersistence.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

// A file of the shared container that cannot be used (unreadable, not what it should hold) is kept for the
// user to look at instead of being overwritten by the next save: renamed, inside its folder, to
// "<name>.bad-<UTC time found>", with a number added when that name is taken.
class UnusableFile {
public:
    // The new path, or none when the file could not be renamed (missing, no folder, no container).
    static std::optional<std::filesystem::path> setAside(const std::string& fileName,
                                                         const PersistenceDirectory& directory,
                                                         std::chrono::system_clock::time_point foundBad);

    static std::string badFileSuffix(std::chrono::system_clock::time_point foundBad);
};
