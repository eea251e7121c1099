#pragma once

#include "AURenderEvent.h"
#include "LockFreeQueue.h"

#include <atomic>
#include <cstddef>

// Events scheduled from any thread for a unit's next render cycles. Lock-free and bounded: pushes from
// many threads, pops from the render thread, neither allocates nor waits. Sized so that a burst from
// the main thread (a panic's note-offs to every channel) fits whole.
class AUScheduledEventQueue {
public:
    static constexpr std::size_t kCapacity = 4096;

    AUScheduledEventQueue() : events_(kCapacity) {}

    // False when the queue is full (the event is dropped and counted).
    bool push(const AURenderEvent& event) {
        if (events_.push(event)) return true;
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    bool pop(AURenderEvent& event) { return events_.pop(event); }
    std::size_t droppedCount() const { return dropped_.load(std::memory_order_relaxed); }

private:
    LockFreeQueue<AURenderEvent> events_;
    std::atomic<std::size_t> dropped_{0};
};
