#include "AUScheduledEventQueue.h"

// A bounded queue with a sequence number per slot: a slot is free for the push at position p when its
// sequence equals p, and full for the pop at position p when it equals p + 1.
AUScheduledEventQueue::AUScheduledEventQueue() : slots_(new Slot[kCapacity]) {
    for (std::size_t i = 0; i < kCapacity; ++i) slots_[i].sequence.store(i, std::memory_order_relaxed);
}

bool AUScheduledEventQueue::push(const AURenderEvent& event) {
    std::size_t pos = enqueuePos_.load(std::memory_order_relaxed);
    for (;;) {
        Slot& slot = slots_[pos & (kCapacity - 1)];
        std::size_t seq = slot.sequence.load(std::memory_order_acquire);
        auto diff = static_cast<std::ptrdiff_t>(seq) - static_cast<std::ptrdiff_t>(pos);
        if (diff == 0) {
            if (enqueuePos_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
                slot.event = event;
                slot.sequence.store(pos + 1, std::memory_order_release);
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

bool AUScheduledEventQueue::pop(AURenderEvent& event) {
    std::size_t pos = dequeuePos_.load(std::memory_order_relaxed);
    for (;;) {
        Slot& slot = slots_[pos & (kCapacity - 1)];
        std::size_t seq = slot.sequence.load(std::memory_order_acquire);
        auto diff = static_cast<std::ptrdiff_t>(seq) - static_cast<std::ptrdiff_t>(pos + 1);
        if (diff == 0) {
            if (dequeuePos_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
                event = slot.event;
                slot.sequence.store(pos + kCapacity, std::memory_order_release);
                return true;
            }
        } else if (diff < 0) {
            return false;
        } else {
            pos = dequeuePos_.load(std::memory_order_relaxed);
        }
    }
}
