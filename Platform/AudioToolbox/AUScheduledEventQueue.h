#pragma once

#include "AURenderEvent.h"

#include <atomic>
#include <cstddef>
#include <memory>

// Events scheduled from any thread for a unit's next render cycles. Lock-free and bounded: pushes from
// many threads, pops from the render thread, neither allocates nor waits. Sized so that a burst from
// the main thread (a panic's note-offs to every channel) fits whole.
class AUScheduledEventQueue {
public:
    static constexpr std::size_t kCapacity = 4096;

    AUScheduledEventQueue();

    // False when the queue is full (the event is dropped and counted).
    bool push(const AURenderEvent& event);
    bool pop(AURenderEvent& event);
    std::size_t droppedCount() const { return dropped_.load(std::memory_order_relaxed); }

private:
    struct Slot {
        std::atomic<std::size_t> sequence;
        AURenderEvent event;
    };
    std::unique_ptr<Slot[]> slots_;
    alignas(64) std::atomic<std::size_t> enqueuePos_{0};
    alignas(64) std::atomic<std::size_t> dequeuePos_{0};
    std::atomic<std::size_t> dropped_{0};
};
