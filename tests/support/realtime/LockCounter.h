#pragma once

#include "ThreadEventCounter.h"

// Counts the locks taken by threads that opted in: pthread_mutex_lock (std::mutex, std::recursive_mutex)
// and the reader-writer locks (std::shared_mutex), which it replaces for the whole realtime test binary and
// for the plug-in libraries it loads.
class LockCounter : public ThreadEventCounter<LockCounter> {
public:
    // Not under a sanitizer, which intercepts the locks itself.
    static bool countsLocks() { return !underSanitizer(); }
};
