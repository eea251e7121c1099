#include "AURenderCycleHold.h"

#include <thread>

void AURenderCycleHold::fence() noexcept {
    // ThreadSanitizer does not model fences; the pairs of stores and loads they order are atomics either way.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 11
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wtsan"
#endif
    std::atomic_thread_fence(std::memory_order_seq_cst);
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 11
#pragma GCC diagnostic pop
#endif
}

AURenderCycleHold::Cycle::Cycle(AURenderCycleHold& hold) noexcept : hold_(hold) {
    hold_.renderer_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    // Release: a thread that sees the count odd sees who renders.
    hold_.cycles_.store(hold_.cycles_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    // The count's store against the load of a unit's open flag after it, as a change's store of that flag against
    // its load of the count: of two such threads at least one sees the other's store.
    fence();
}

AURenderCycleHold::Cycle::~Cycle() {
    // Release: what the cycle did with the units' resources happens before a change that sees the cycle ended.
    hold_.cycles_.store(hold_.cycles_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

bool AURenderCycleHold::renderedByThisThread() const noexcept {
    return (cycles_.load(std::memory_order_acquire) & 1) != 0 &&
           renderer_.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

void AURenderCycleHold::waitOut() const {
    const uint64_t seen = cycles_.load(std::memory_order_acquire);
    if ((seen & 1) == 0 || renderer_.load(std::memory_order_relaxed) == std::this_thread::get_id()) return;
    while (cycles_.load(std::memory_order_acquire) == seen) std::this_thread::yield();
}
