#pragma once

#include <atomic>
#include <cstddef>

// Counts events (allocations, locks taken) made by threads that opted in: each thread counts only while it is
// watching. One counter per `Kind`, process-wide.
template <typename Kind>
class ThreadEventCounter {
public:
    // Called where the event happens, on any thread, at any time (even before static initialisation).
    static void note() noexcept {
        if (watching_) count_.fetch_add(1, std::memory_order_relaxed);
    }

    // Start or stop counting the calling thread's events.
    static void watchThisThread(bool watching) noexcept { watching_ = watching; }
    static bool isWatchingThisThread() noexcept { return watching_; }
    // Events of watched threads since the last reset.
    static std::size_t count() noexcept { return count_.load(std::memory_order_relaxed); }
    static void reset() noexcept { count_.store(0, std::memory_order_relaxed); }
    // A sanitizer intercepts allocation and locking itself: the counters replace neither under one.
    static constexpr bool underSanitizer() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        return true;
#else
        return false;
#endif
    }

    // Counts the calling thread's events for its lifetime.
    class Scope {
    public:
        Scope() { watchThisThread(true); }
        ~Scope() { watchThisThread(false); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };

private:
    static inline thread_local bool watching_ = false;
    static inline std::atomic<std::size_t> count_{0};
};
