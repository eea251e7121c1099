#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// A player's live clock: a thread of its own that calls `tick(seconds since the last tick)` about once a
// millisecond until stopped. The tick runs on that thread.
class MusicPlayerClock {
public:
    using Tick = std::function<void(double seconds)>;

    MusicPlayerClock() = default;
    ~MusicPlayerClock() { stop(); }
    MusicPlayerClock(const MusicPlayerClock&) = delete;
    MusicPlayerClock& operator=(const MusicPlayerClock&) = delete;

    // Nothing when already running.
    void start(Tick tick);
    // Waits for the thread to end; the tick must not wait for the caller.
    void stop();

private:
    void run(Tick tick);

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};
