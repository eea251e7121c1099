#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <thread>

// Drains the main queue for a plug-in library, whose host has no idea of it: a thread of the plug-in's own,
// running while any instance exists, does the work that units put on the main queue (a restored state's
// delayed parameters). An interface that opens can take the draining over into its host's idle callback
// and hand it back when it closes. One per library (process-wide within it).
class LV2MainQueuePump {
public:
    static LV2MainQueuePump& shared();

    // An instance begins or ends; the thread runs while the count is above zero.
    void retain();
    void release();
    bool isRunning() const;

    // The interface's idle callback drains instead of the thread while taken over. Taking over returns once
    // the thread is no longer draining.
    void setDrainedByHost(bool drainedByHost);
    bool isDrainedByHost() const { return drainedByHost_.load(); }
    // The host's idle turn: runs what is due on the main queue. Returns how many items ran.
    std::size_t drainFromHost();

private:
    void loop();

    mutable std::mutex mutex_;
    std::mutex drainMutex_;  // held by the thread while it drains
    std::size_t users_ = 0;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> drainedByHost_{false};
};
