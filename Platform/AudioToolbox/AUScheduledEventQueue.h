#pragma once

#include "AUArrivalCount.h"
#include "AURenderEvent.h"
#include "BoundedLockFreeQueue.h"

#include <cstddef>

// Events scheduled from any thread for a unit's next render cycles. Lock-free and bounded: pushes from
// many threads, pops from the render thread, neither allocates nor waits. Each render cycle takes what
// waits, so the queue needs room for what arrives between two cycles: its unit sizes it by what it receives.
class AUScheduledEventQueue {
public:
    explicit AUScheduledEventQueue(std::size_t capacity) : events_(capacity) {}

    // False when the queue is full (the event is dropped and counted). A resting graph hears of the event.
    bool push(const AURenderEvent& event) {
        const bool pushed = events_.push(event);
        if (pushed) AUArrivalCount::noteArrival();
        return pushed;
    }
    bool pop(AURenderEvent& event) { return events_.pop(event); }
    std::size_t droppedCount() const { return events_.droppedCount(); }
    std::size_t capacity() const { return events_.capacity(); }
    bool looksEmpty() const { return events_.looksEmpty(); }

private:
    BoundedLockFreeQueue<AURenderEvent> events_;
};
