/*
 * Stands in for three pthread lock functions: a call is counted if its thread is watching, then
 * handed to the C library, whose result is returned unchanged.
 */
#include "LockCounter.h"

#include <atomic>

#include <dlfcn.h>
#include <pthread.h>

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
namespace {

// The C library's own function, looked up at its first use (which may come before static initialisation).
template <typename Function>
Function real(std::atomic<Function>& cached, const char* name) {
    Function function = cached.load(std::memory_order_acquire);
    if (!function) {
        // RTLD_NEXT searches past this object; a default lookup could find the replacement below,
        // which would then call itself endlessly.
        function = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
        // Threads racing here store the same address, so no lock is needed.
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
    // Noted before the lock is gained, so a failing call counts too.
    LockCounter::note();
    return real(realMutexLock, "pthread_mutex_lock")(mutex);
}
int pthread_rwlock_rdlock(pthread_rwlock_t* lock) {
    LockCounter::note();
    return real(realReadLock, "pthread_rwlock_rdlock")(lock);
}
int pthread_rwlock_wrlock(pthread_rwlock_t* lock) {
    LockCounter::note();
    return real(realWriteLock, "pthread_rwlock_wrlock")(lock);
}
}
#endif
