#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

// The main thread's run loop: work queued to run now or after a delay, on a clock. The clock is the system's
// monotonic clock, or a manual one that only moves when told (tests, and a host that drives time itself).
//
// Everything here runs on the main thread; the loop itself is not thread-safe.
class UIRunLoop {
public:
    using Work = std::function<void()>;

    static UIRunLoop& main();

    // Seconds on the loop's clock.
    double now() const;
    void useManualClock(bool manual);
    bool isManualClock() const { return manual_; }

    void async(Work work) { asyncAfter(0, std::move(work)); }
    // Runs `work` once the clock reached now + delay; a handle to cancel it.
    uint64_t asyncAfter(double delay, Work work);
    void cancel(uint64_t handle);

    // Runs every item that is due now, including those they queue for now. Returns how many ran.
    size_t drain();
    // Manual clock: moves time forward to `time`, running each item at its own deadline in order (the clock
    // reads that deadline while it runs). System clock: runs what is due, never sleeping.
    size_t pump(double until);
    // Manual clock: pump(now() + seconds).
    size_t advance(double seconds) { return pump(now() + seconds); }
    // The earliest deadline waiting, if any.
    std::optional<double> nextDeadline() const;
    // Drops everything queued and returns the manual clock to 0 (between tests).
    void reset();

private:
    UIRunLoop() = default;
    struct Key {
        double deadline;
        uint64_t order;
        bool operator<(const Key& o) const { return deadline != o.deadline ? deadline < o.deadline : order < o.order; }
    };
    size_t runDue(double limit);

    std::map<Key, Work> items_;
    std::map<uint64_t, Key> handles_;
    uint64_t nextOrder_ = 1;
    bool manual_ = false;
    double manualNow_ = 0;
};
