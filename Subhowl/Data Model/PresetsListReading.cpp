/*
 * Runs a reading on a detached thread and lets others wait for its end through a state both sides
 * share.
 */
#include "PresetsListReading.h"

#include "SXLog.h"
#include "SXSettings.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

// Shared with the thread, because a waiter may see `done` and destroy the reading before the
// thread has called notify_all().
struct PresetsListReading::State {
    std::mutex mutex;
    std::condition_variable ended;
    std::atomic<bool> done{false};
};

PresetsListReading::PresetsListReading(std::function<void()> read) : state_(std::make_shared<State>()) {
    std::thread([state = state_, read = std::move(read)] {
        pthread_setname_np(pthread_self(), "preset list");
        try {
            read();
        } catch (const std::exception& error) {
            SXLogTo(SXSettings::fileHandling(), OSLogType::error, "The preset list could not be read:", error.what());
        } catch (...) {
            SXLogTo(SXSettings::fileHandling(), OSLogType::error, "The preset list could not be read");
        }
        {
            // Set under the mutex, so a waiter cannot check `done`, miss the notification and then
            // sleep for good.
            std::lock_guard lock(state->mutex);
            state->done.store(true, std::memory_order_release);
        }
        state->ended.notify_all();
    }).detach();
}

PresetsListReading::~PresetsListReading() { wait(); }

void PresetsListReading::wait() const {
    // The acquire load pairs with the release store, so the reading's results are visible even
    // without taking the mutex.
    if (isDone()) return;
    std::unique_lock lock(state_->mutex);
    state_->ended.wait(lock, [this] { return isDone(); });
}

bool PresetsListReading::isDone() const { return state_->done.load(std::memory_order_acquire); }
