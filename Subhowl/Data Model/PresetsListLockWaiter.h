#pragma once

#include <filesystem>
#include <functional>
#include <thread>

// Waits on a thread of its own for the preset list's lock to be free, for a list that keeps a change it could not
// save while another process held it. `held` is called once another holder has kept the lock for `patienceSeconds`;
// `free` once the lock could be taken (it is let go at once: the save takes it again) or cannot be taken for a
// reason of the system's, which the save then meets and tells. Both are called on the waiter's thread, at most once
// each, `held` never after `free`. Stops waiting when destroyed.
class PresetsListLockWaiter {
public:
    PresetsListLockWaiter(std::filesystem::path folder, double patienceSeconds, std::function<void()> held,
                          std::function<void()> free);
    ~PresetsListLockWaiter() = default;  // the thread is asked to stop and joined
    PresetsListLockWaiter(const PresetsListLockWaiter&) = delete;
    PresetsListLockWaiter& operator=(const PresetsListLockWaiter&) = delete;

private:
    std::jthread thread_;
};
