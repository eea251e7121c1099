#pragma once

#include "ZeroedPages.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

// A bounded first-in first-out queue for many producers and consumers that neither locks nor allocates
// after construction, so that a render thread may push or pop. Each slot carries a sequence number: the
// slot is free for the push at position p when its sequence equals p, and full for the pop at position p
// when it equals p + 1. A push into a full queue fails and is counted as dropped.
//
// A slot keeps its sequence less its own index, so that a fresh queue is all zeros: its memory comes zeroed
// from the system's pages and costs no resident page until a value passes through it. A plain value sits in its
// slot beside its sequence, so that a push or a pop writes one place, not a sequence in one page and a value in
// another. A ring passes every slot over a long session, so each user sizes its queue by what it can receive
// between two pops, not by the busiest cycle a host may bring.
//
// A queue may be closed: pushes fail from then on, and a push that had its place before goes in whole. A user that
// chains queues (a full one closed and a larger one taking the pushes after it) pops the closed one to its end
// (isDrained) before the next, so that nothing pushed later comes out earlier.
template <typename T>
class BoundedLockFreeQueue {
public:
    // `capacity` is rounded up to a power of two.
    explicit BoundedLockFreeQueue(std::size_t capacity)
        : capacity_(roundedUp(capacity)), pages_(capacity_ * sizeof(Slot)), slots_(static_cast<Slot*>(pages_.data())) {
        if constexpr (!kPlain) ownValues_.reset(new T[capacity_]());
    }
    BoundedLockFreeQueue(const BoundedLockFreeQueue&) = delete;
    BoundedLockFreeQueue& operator=(const BoundedLockFreeQueue&) = delete;

    std::size_t capacity() const noexcept { return capacity_; }

    // False when the queue is full (the value is dropped and counted) or closed (not counted).
    template <typename U>
    bool push(U&& value) noexcept {
        std::size_t pos = enqueuePos_.load(std::memory_order_relaxed);
        for (;;) {
            if (pos & kClosed) return false;
            const std::size_t index = pos & (capacity_ - 1);
            const std::size_t seq = sequence(index).load(std::memory_order_acquire) + index;
            const auto diff = static_cast<std::ptrdiff_t>(seq) - static_cast<std::ptrdiff_t>(pos);
            if (diff == 0) {
                if (enqueuePos_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
                    valueAt(index) = std::forward<U>(value);
                    sequence(index).store(pos + 1 - index, std::memory_order_release);
                    return true;
                }
            } else if (diff < 0) {
                dropped_.fetch_add(1, std::memory_order_relaxed);
                return false;
            } else {
                pos = enqueuePos_.load(std::memory_order_relaxed);
            }
        }
    }

    // Moves the front value out (the slot is left moved-from); false when empty. `position`, when given,
    // receives the value's place in the order of all values ever pushed (0 for the first).
    bool pop(T& value, std::size_t* position = nullptr) noexcept {
        std::size_t pos = dequeuePos_.load(std::memory_order_relaxed);
        for (;;) {
            const std::size_t index = pos & (capacity_ - 1);
            const std::size_t seq = sequence(index).load(std::memory_order_acquire) + index;
            const auto diff = static_cast<std::ptrdiff_t>(seq) - static_cast<std::ptrdiff_t>(pos + 1);
            if (diff == 0) {
                if (dequeuePos_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
                    value = std::move(valueAt(index));
                    sequence(index).store(pos + capacity_ - index, std::memory_order_release);
                    if (position) *position = pos;
                    return true;
                }
            } else if (diff < 0) {
                return false;
            } else {
                pos = dequeuePos_.load(std::memory_order_relaxed);
            }
        }
    }

    // How many values have been given a place so far (pushed, or being pushed).
    std::size_t pushedCount() const noexcept { return enqueuePos_.load(std::memory_order_acquire) & ~kClosed; }
    // No push takes a place after this; one that has its place already goes in.
    void close() noexcept { enqueuePos_.fetch_or(kClosed, std::memory_order_acq_rel); }
    bool isClosed() const noexcept { return (enqueuePos_.load(std::memory_order_acquire) & kClosed) != 0; }
    // The consumer's: closed, and every value that had a place has been popped.
    bool isDrained() const noexcept {
        const std::size_t pos = enqueuePos_.load(std::memory_order_acquire);
        return (pos & kClosed) && (pos & ~kClosed) == dequeuePos_.load(std::memory_order_relaxed);
    }
    std::size_t droppedCount() const noexcept { return dropped_.load(std::memory_order_relaxed); }
    // Whether every value given a place has been taken. A push racing with the call may or may not be seen:
    // a consumer that finds the queue empty looks again on its next round.
    bool looksEmpty() const noexcept {
        return (enqueuePos_.load(std::memory_order_acquire) & ~kClosed) == dequeuePos_.load(std::memory_order_relaxed);
    }

private:
    // The top bit of the push position: set once the queue is closed.
    static constexpr std::size_t kClosed = std::size_t(1) << (sizeof(std::size_t) * 8 - 1);
    // Plain values need no constructor run: the zeroed pages hold them (and stay untouched until used).
    static constexpr bool kPlain = std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>;
    struct PlainSlot {
        std::size_t sequence;
        T value;
    };
    struct SequenceSlot {
        std::size_t sequence;
    };
    using Slot = std::conditional_t<kPlain, PlainSlot, SequenceSlot>;

    std::atomic_ref<std::size_t> sequence(std::size_t index) const noexcept {
        return std::atomic_ref<std::size_t>(slots_[index].sequence);
    }
    T& valueAt(std::size_t index) noexcept {
        if constexpr (kPlain) {
            return slots_[index].value;
        } else {
            return ownValues_[index];
        }
    }

    static std::size_t roundedUp(std::size_t n) {
        std::size_t p = 1;
        while (p < n) p <<= 1;
        return p;
    }

    std::size_t capacity_;
    ZeroedPages pages_;
    Slot* slots_;
    std::unique_ptr<T[]> ownValues_;  // values that need constructing
    alignas(64) std::atomic<std::size_t> enqueuePos_{0};
    alignas(64) std::atomic<std::size_t> dequeuePos_{0};
    std::atomic<std::size_t> dropped_{0};
};
