#include "LockCounter.h"

#include <atomic>

#include <dlfcn.h>
#include <pthread.h>

namespace {

thread_local bool watching = false;
std::atomic<std::size_t> locks{0};

inline void note() {
    if (watching) locks.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

namespace LockCounter {
bool countsLocks() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return false;
#else
    return true;
#endif
}
void watchThisThread(bool w) { watching = w; }
std::size_t count() { return locks.load(std::memory_order_relaxed); }
void reset() { locks.store(0, std::memory_order_relaxed); }
}  // namespace LockCounter

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
namespace {

// The C library's own function, looked up at its first use (which may come before static initialisation).
template <typename Function>
Function real(std::atomic<Function>& cached, const char* name) {
    Function function = cached.load(std::memory_order_acquire);
    if (!function) {
        function = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
        cached.store(function, std::memory_order_release);
    }
    return function;
}
using MutexLock = int (*)(pthread_mutex_t*);
using RWLock = int (*)(pthread_rwlock_t*);
std::atomic<MutexLock> realMutexLock{nullptr};
std::atomic<RWLock> realReadLock{nullptr}, realWriteLock{nullptr};

}  // namespace

extern "C" {
int pthread_mutex_lock(pthread_mutex_t* mutex) {
    note();
    return real(realMutexLock, "pthread_mutex_lock")(mutex);
}
int pthread_rwlock_rdlock(pthread_rwlock_t* lock) {
    note();
    return real(realReadLock, "pthread_rwlock_rdlock")(lock);
}
int pthread_rwlock_wrlock(pthread_rwlock_t* lock) {
    note();
    return real(realWriteLock, "pthread_rwlock_wrlock")(lock);
}
}
#endif
