#pragma once

#include <functional>
#include <memory>

#include "DispatchTime.h"
#include "DispatchWorkItem.h"

// A timer on the main dispatch queue. A repeating timer keeps its rhythm from the time it was scheduled; it stays
// scheduled until invalidated. The queue holds a scheduled timer, so dropping every other reference keeps it
// running, as on the platform.
class Timer : public std::enable_shared_from_this<Timer> {
public:
    using Block = std::function<void(Timer&)>;

    static std::shared_ptr<Timer> scheduledTimer(double interval, bool repeats, Block block);

    // Runs the block now; a non-repeating timer is then invalidated. A repeating one keeps its schedule.
    void fire();
    void invalidate();
    bool isValid() const { return valid_; }
    double timeInterval() const { return interval_; }

    Timer(double interval, bool repeats, Block block);

private:
    void schedule();

    double interval_;
    bool repeats_;
    Block block_;
    bool valid_ = true;
    DispatchTime nextFire_;
    std::shared_ptr<DispatchWorkItem> pending_;
};
