/*
 * Runs a block from the main queue through one pending work item per beat. That item holds the
 * timer, which keeps it alive until the item has run or invalidate lets go of it.
 */
#include "Timer.h"

#include <algorithm>

#include "DispatchQueue.h"

Timer::Timer(double interval, bool repeats, Block block)
    // The platform treats intervals at or below zero as 0.1 ms.
    : interval_(std::max(interval, 0.0001)), repeats_(repeats), block_(std::move(block)) {}

std::shared_ptr<Timer> Timer::scheduledTimer(double interval, bool repeats, Block block) {
    auto timer = std::make_shared<Timer>(interval, repeats, std::move(block));
    timer->nextFire_ = DispatchTime::now() + timer->interval_;
    timer->schedule();
    return timer;
}

void Timer::schedule() {
    auto self = shared_from_this();
    pending_ = DispatchWorkItem::make([self] {
        self->pending_ = nullptr;
        if (!self->valid_) return;
        // Skip missed beats rather than firing a burst.
        const DispatchTime now = DispatchTime::now();
        // A timer of 1 second due at 10 but run at 12.5 is next due at 13.
        self->nextFire_ = self->nextFire_ + self->interval_;
        while (self->nextFire_ <= now) self->nextFire_ = self->nextFire_ + self->interval_;
        // Scheduled before the block runs, so that a block calling invalidate cancels the next
        // beat too.
        if (self->repeats_) self->schedule();
        // A copy, since invalidate clears block_ while the block may still be running.
        auto block = self->block_;
        if (block) block(*self);
        if (!self->repeats_) self->invalidate();
    });
    DispatchQueue::main().asyncAfter(nextFire_, pending_);
}

void Timer::fire() {
    if (!valid_) return;
    auto self = shared_from_this();
    auto block = block_;
    if (block) block(*this);
    if (!repeats_) invalidate();
}

void Timer::invalidate() {
    if (!valid_) return;
    valid_ = false;
    if (pending_) pending_->cancel();
    pending_ = nullptr;
    block_ = nullptr;  // releases what the block captured
}
