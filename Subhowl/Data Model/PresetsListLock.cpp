/*
 * Chooses how long to wait for the list's lock file and puts a failed attempt into words. The
 * constructors all end in the one that takes a patience and a stop token.
 */
#include "PresetsListLock.h"

#include "NSError.h"

#include <atomic>
#include <limits>

namespace {

// Long enough for two other saves of a large list one after the other; a change kept longer is told.
constexpr double usualSavePatienceSeconds = 10;
// Atomic because a lock may be made on one thread while another sets the patience.
std::atomic<double> savePatience{usualSavePatienceSeconds};

}  // namespace

PresetsListLock::PresetsListLock(const std::filesystem::path& folder)
    : PresetsListLock(folder, savePatienceSeconds()) {}

// file_ is declared before lock_, so the path is ready when the lock is built from it.
PresetsListLock::PresetsListLock(const std::filesystem::path& folder, double patienceSeconds,
                                 const std::stop_token& stop)
    : file_(lockFile(folder)), lock_(file_, patienceSeconds, stop) {}

// Infinite patience leaves the stop token as the only way to give up.
PresetsListLock::PresetsListLock(const std::filesystem::path& folder, const std::stop_token& stop)
    : PresetsListLock(folder, std::numeric_limits<double>::infinity(), stop) {}

std::string PresetsListLock::failure() const {
    if (!failed()) return {};
    return NSError::withErrno(lock_.error(), "Cannot lock " + file_.string()).localizedDescription();
}

double PresetsListLock::savePatienceSeconds() { return savePatience.load(); }

void PresetsListLock::setSavePatienceForTesting(std::optional<double> seconds) {
    savePatience = seconds.value_or(usualSavePatienceSeconds);
}
