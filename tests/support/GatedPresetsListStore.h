#pragma once

// A preset list store whose factory list waits, on any thread but the one that made the store, until the test opens
// it: a list read on a thread of its own is then caught while it is still being read. A gate left shut opens by
// itself after a while, so that a test whose own thread waits for the reading fails (waitedOut()) rather than hangs.

#include "PresetsListStore.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class GatedPresetsListStore : public PresetsListStore {
public:
    using PresetsListStore::PresetsListStore;

    std::optional<std::string> factoryResource() const override {
        if (std::this_thread::get_id() != maker_) {
            std::unique_lock lock(mutex_);
            if (!opened_.wait_for(lock, std::chrono::seconds(20), [this] { return open_; })) waitedOut_ = true;
        }
        return PresetsListStore::factoryResource();
    }

    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }
    // Whether a reading waited for the gate until it gave up: the thread that shut it was waiting for the reading.
    bool waitedOut() const {
        std::lock_guard lock(mutex_);
        return waitedOut_;
    }

private:
    const std::thread::id maker_ = std::this_thread::get_id();
    mutable std::mutex mutex_;
    mutable std::condition_variable opened_;
    bool open_ = false;
    mutable bool waitedOut_ = false;
};
