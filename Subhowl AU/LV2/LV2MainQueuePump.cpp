#include "LV2MainQueuePump.h"

#include "DispatchQueue.h"
#include "Thread.h"

#include <chrono>
#include <optional>

LV2MainQueuePump& LV2MainQueuePump::shared() {
    static LV2MainQueuePump* pump = new LV2MainQueuePump();  // never destroyed: may outlive static teardown
    return *pump;
}

void LV2MainQueuePump::retain() {
    std::lock_guard lock(mutex_);
    if (users_++ > 0) return;
    stopping_ = false;
    thread_ = std::thread([this] { loop(); });
}

void LV2MainQueuePump::release() {
    std::thread finished;
    {
        std::lock_guard lock(mutex_);
        if (users_ == 0 || --users_ > 0) return;
        stopping_ = true;
        finished = std::move(thread_);
    }
    if (finished.joinable()) {
        if (finished.get_id() == std::this_thread::get_id()) finished.detach();  // the last instance ended in work
        else finished.join();
    }
}

bool LV2MainQueuePump::isRunning() const {
    std::lock_guard lock(mutex_);
    return thread_.joinable();
}

void LV2MainQueuePump::setDrainedByHost(bool drainedByHost) {
    drainedByHost_ = drainedByHost;
    if (!drainedByHost) return;
    std::lock_guard handover(drainMutex_);  // a drain of the thread's that began before has ended
    Thread::setMainThread();
}

std::size_t LV2MainQueuePump::drainFromHost() { return DispatchQueue::main().drain(); }

void LV2MainQueuePump::loop() {
    bool isMainThread = false;
    std::optional<std::thread::id> before;  // the main thread until this one first took the role
    while (!stopping_) {
        if (drainedByHost_) {
            isMainThread = false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        std::lock_guard handover(drainMutex_);
        if (drainedByHost_) continue;
        if (!isMainThread) {  // main-queue work runs on the main thread
            const auto was = Thread::setMainThread();
            if (!before) before = was;
        }
        isMainThread = true;
        DispatchQueue::main().waitAndDrain(0.02);
    }
    // Ending, it gives the role back to the thread that had it (the host's, or the thread of the process's main()),
    // unless an interface's thread has taken it since.
    if (before) Thread::handMainThreadBack(*before);
}
