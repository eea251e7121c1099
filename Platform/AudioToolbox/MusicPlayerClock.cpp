/*
 * Runs a callback repeatedly on a background thread, timing the gaps on the steady clock. The
 * mutex is released around the callback, so stopping can be signalled during one.
 */
#include "MusicPlayerClock.h"

#include <chrono>

void MusicPlayerClock::start(Tick tick) {
    std::lock_guard lock(mutex_);
    if (thread_.joinable()) return;
    stopping_ = false;
    thread_ = std::thread([this, tick = std::move(tick)] { run(tick); });
}

void MusicPlayerClock::stop() {
    std::thread ending;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        ending = std::move(thread_);
    }
    wake_.notify_all();
    if (ending.joinable()) ending.join();
}

void MusicPlayerClock::run(Tick tick) {
    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        wake_.wait_for(lock, std::chrono::milliseconds(1));
        if (stopping_) break;
        lock.unlock();
        const auto now = Clock::now();
        tick(std::chrono::duration<double>(now - last).count());
        // Using the time read before the tick counts the tick's own duration in the next interval.
        last = now;
        lock.lock();
    }
}
