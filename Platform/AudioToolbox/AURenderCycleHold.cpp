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

AURenderCycleHold::Cycle::Cycle(AURenderCycleHold& hold) noexcept : hold_(hold), outer_(current_) {
    hold_.cycles_.store(hold_.cycles_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    // The count's store against the load of a unit's open flag after it, as a change's store of that flag against
    // its load of the count: of two such threads at least one sees the other's store.
    fence();
    current_ = this;
}

AURenderCycleHold::Cycle::~Cycle() {
    current_ = outer_;
    // Release: what the cycle did with the units' resources happens before a change that sees the cycle ended.
    hold_.cycles_.store(hold_.cycles_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

void AURenderCycleHold::waitOut() const {
    for (const Cycle* cycle = current_; cycle; cycle = cycle->outer_)
        if (&cycle->hold_ == this) return;
    const uint64_t seen = cycles_.load(std::memory_order_acquire);
    if ((seen & 1) == 0) return;
    while (cycles_.load(std::memory_order_acquire) == seen) std::this_thread::yield();
}
