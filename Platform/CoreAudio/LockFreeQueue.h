#pragma once

#include <atomic>
#include <cassert>
#include <cstddef>
#include <memory>

// A bounded queue that any number of threads push to and pop from without a lock: neither call allocates or
// waits, and a push to a full queue fails (the caller decides what that costs). Each slot carries a sequence
// number: it is free for the push at position p when its sequence equals p, and full for the pop at p when
// it equals p + 1. The capacity is a power of two, fixed at construction.
template <typename T>
class LockFreeQueue {
public:
    explicit LockFreeQueue(std::size_t capacity) : mask_(capacity - 1), slots_(new Slot[capacity]) {
        assert(capacity > 0 && (capacity & mask_) == 0);
        for (std::size_t i = 0; i < capacity; ++i) slots_[i].sequence.store(i, std::memory_order_relaxed);
    }
    LockFreeQueue(const LockFreeQueue&) = delete;
    LockFreeQueue& operator=(const LockFreeQueue&) = delete;

    std::size_t capacity() const { return mask_ + 1; }

    bool push(const T& value) {
        std::size_t position = enqueuePosition_.load(std::memory_order_relaxed);
        for (;;) {
            Slot& slot = slots_[position & mask_];
            const std::size_t sequence = slot.sequence.load(std::memory_order_acquire);
            const auto lead = std::ptrdiff_t(sequence) - std::ptrdiff_t(position);
            if (lead == 0) {
                if (enqueuePosition_.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
                    slot.value = value;
                    slot.sequence.store(position + 1, std::memory_order_release);
                    return true;
                }
            } else if (lead < 0) {
                return false;  // full
            } else {
                position = enqueuePosition_.load(std::memory_order_relaxed);
            }
        }
    }

    bool pop(T& value) {
        std::size_t position = dequeuePosition_.load(std::memory_order_relaxed);
        for (;;) {
            Slot& slot = slots_[position & mask_];
            const std::size_t sequence = slot.sequence.load(std::memory_order_acquire);
            const auto lead = std::ptrdiff_t(sequence) - std::ptrdiff_t(position + 1);
            if (lead == 0) {
                if (dequeuePosition_.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
                    value = slot.value;
                    slot.sequence.store(position + mask_ + 1, std::memory_order_release);
                    return true;
                }
            } else if (lead < 0) {
                return false;  // empty
            } else {
                position = dequeuePosition_.load(std::memory_order_relaxed);
            }
        }
    }

private:
    struct Slot {
        std::atomic<std::size_t> sequence{0};
        T value;
    };

    const std::size_t mask_;
    std::unique_ptr<Slot[]> slots_;
    alignas(64) std::atomic<std::size_t> enqueuePosition_{0};
    alignas(64) std::atomic<std::size_t> dequeuePosition_{0};
};
