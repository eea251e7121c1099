#pragma once

#include "FileLock.h"

#include <filesystem>
#include <optional>
#include <stop_token>

// The preset list's lock, which every process takes around writing the preset list file and the user's preset
// bundle that follows it: two writers never interleave, so no change is lost and no bundle file is vouched for by
// an index of another list. Whoever cannot take it writes nothing.
class PresetsListLock {
public:
    static constexpr const char* fileName = "subSubhowl.json.lock";

    // A save's: waits for other processes' saves (one of 10,000 presets holds it about 2 s) up to the save's
    // patience, and gives up after that.
    explicit PresetsListLock(const std::filesystem::path& folder);
    // A worker's: waits for as long as it takes, or until `stop` is requested.
    PresetsListLock(const std::filesystem::path& folder, const std::stop_token& stop);

    bool isLocked() const { return lock_.isLocked(); }

    // The lock file of the list file in `folder`.
    static std::filesystem::path lockFile(const std::filesystem::path& folder) { return folder / fileName; }
    static double savePatienceSeconds();
    // None: the usual patience again.
    static void setSavePatienceForTesting(std::optional<double> seconds);

private:
    FileLock lock_;
};
