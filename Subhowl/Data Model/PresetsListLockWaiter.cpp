/*
 * Tries the lock on its own thread, first with limited patience and then without limit, and
 * reports through the two callbacks.
 */
#include "PresetsListLockWaiter.h"

#include "PresetsListLock.h"

#include <pthread.h>

PresetsListLockWaiter::PresetsListLockWaiter(std::filesystem::path folder, double patienceSeconds,
                                             std::function<void()> held, std::function<void()> free)
    : thread_([folder = std::move(folder), patienceSeconds, held = std::move(held),
               free = std::move(free)](std::stop_token stop) {
          pthread_setname_np(pthread_self(), "preset lock");
          const auto freed = [&](const PresetsListLock& lock) { return lock.isLocked() || lock.failed(); };
          // The temporary lock is gone before free() runs, so a save started there does not meet
          // it.
          if (freed(PresetsListLock(folder, patienceSeconds, stop))) return free();
          if (stop.stop_requested()) return;
          held();
          if (freed(PresetsListLock(folder, stop))) free();
      }) {}
