#pragma once

#include "FileLock.h"

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>

// The preset list's lock, which every process takes around writing the preset list file and the user's preset
// bundle that follows it: two writers never interleave, so no change is lost and no bundle file is vouched for by
// an index of another list. Whoever cannot take it writes nothing.
class PresetsListLock {
public:
    static constexpr const char* fileName = "subSubhowl.json.lock";
    // How long a save on the interface's thread waits for the lock: a slice of a bundle worker, or a short save of
    // another process. Past that, the list keeps its change and writes it once the lock is free (PresetsList).
    static constexpr double briefPatienceSeconds = 0.3;

    // Waits for other processes' saves (one of 10,000 presets holds it about 2 s) up to the save's patience, and
    // gives up after that.
    explicit PresetsListLock(const std::filesystem::path& folder);
    // Waits up to `patienceSeconds`, or until `stop` is requested.
    PresetsListLock(const std::filesystem::path& folder, double patienceSeconds, const std::stop_token& stop = {});
    // A worker's: waits for as long as it takes, or until `stop` is requested.
    PresetsListLock(const std::filesystem::path& folder, const std::stop_token& stop);

    bool isLocked() const { return lock_.isLocked(); }
    // Whether it was not taken for another reason than another holder (the folder cannot be written …).
    bool failed() const { return lock_.error() != 0; }
    // That reason in the system's words, naming the lock file; empty when there is none.
    std::string failure() const;

    // The lock file of the list file in `folder`.
    static std::filesystem::path lockFile(const std::filesystem::path& folder) { return folder / fileName; }
    // How long another process may hold the list before a change kept for it is told as not saved yet.
    static double savePatienceSeconds();
    // None: the usual patience again.
    static void setSavePatienceForTesting(std::optional<double> seconds);

private:
    std::filesystem::path file_;
    FileLock lock_;
};
