#include "Timer.h"

#include <algorithm>

#include "UIRunLoop.h"

Timer::Timer(double interval, bool repeats, Block block)
    // The platform treats intervals at or below zero as 0.1 ms.
    : interval_(std::max(interval, 0.0001)), repeats_(repeats), block_(std::move(block)) {}

std::shared_ptr<Timer> Timer::scheduledTimer(double interval, bool repeats, Block block) {
    auto timer = std::make_shared<Timer>(interval, repeats, std::move(block));
    timer->nextFire_ = UIRunLoop::main().now() + timer->interval_;
    timer->schedule();
    return timer;
}

void Timer::schedule() {
    auto& loop = UIRunLoop::main();
    auto self = shared_from_this();
    pending_ = loop.asyncAfter(nextFire_ - loop.now(), [self] {
        self->pending_ = 0;
        if (!self->valid_) return;
        // Skip missed beats rather than firing a burst.
        const double now = UIRunLoop::main().now();
        self->nextFire_ += self->interval_;
        while (self->nextFire_ <= now) self->nextFire_ += self->interval_;
        if (self->repeats_) self->schedule();
        auto block = self->block_;
        if (block) block(*self);
        if (!self->repeats_) self->invalidate();
    });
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
    if (pending_) UIRunLoop::main().cancel(pending_);
    pending_ = 0;
    block_ = nullptr;  // releases what the block captured
}
