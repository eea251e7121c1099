#pragma once

#include "AURenderEvent.h"
#include "BoundedLockFreeQueue.h"

#include <cstddef>

// Events scheduled from any thread for a unit's next render cycles. Lock-free and bounded: pushes from
// many threads, pops from the render thread, neither allocates nor waits. Sized so that a burst from
// the main thread (a panic's note-offs to every channel) fits whole.
class AUScheduledEventQueue {
public:
    static constexpr std::size_t kCapacity = 4096;

    // False when the queue is full (the event is dropped and counted).
    bool push(const AURenderEvent& event) { return events_.push(event); }
    bool pop(AURenderEvent& event) { return events_.pop(event); }
    std::size_t droppedCount() const { return events_.droppedCount(); }
    bool looksEmpty() const { return events_.looksEmpty(); }

private:
    BoundedLockFreeQueue<AURenderEvent> events_{kCapacity};
};
