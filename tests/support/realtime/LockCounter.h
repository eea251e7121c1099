#pragma once

#include <cstddef>

// Counts the locks taken by threads that opted in: pthread_mutex_lock (std::mutex, std::recursive_mutex)
// and the reader-writer locks (std::shared_mutex), which it replaces for the whole realtime test binary and
// for the plug-in libraries it loads. Not under a sanitizer, which intercepts them itself.
namespace LockCounter {

bool countsLocks();

void watchThisThread(bool watching);
// Locks taken by watched threads since the last reset.
std::size_t count();
void reset();

// Counts the calling thread's locks for its lifetime.
class Scope {
public:
    Scope() { watchThisThread(true); }
    ~Scope() { watchThisThread(false); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};

}  // namespace LockCounter
