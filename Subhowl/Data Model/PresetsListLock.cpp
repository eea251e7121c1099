#include "PresetsListLock.h"

#include <atomic>
#include <limits>

namespace {

// Long enough for two other saves of a large list one after the other; a save that waits longer tells the user.
constexpr double usualSavePatienceSeconds = 10;
std::atomic<double> savePatience{usualSavePatienceSeconds};

}  // namespace

PresetsListLock::PresetsListLock(const std::filesystem::path& folder)
    : lock_(lockFile(folder), savePatienceSeconds()) {}

PresetsListLock::PresetsListLock(const std::filesystem::path& folder, const std::stop_token& stop)
    : lock_(lockFile(folder), std::numeric_limits<double>::infinity(), stop) {}

double PresetsListLock::savePatienceSeconds() { return savePatience.load(); }

void PresetsListLock::setSavePatienceForTesting(std::optional<double> seconds) {
    savePatience = seconds.value_or(usualSavePatienceSeconds);
}
