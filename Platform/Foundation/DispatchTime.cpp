/*
 * Provides the single process-wide time that dispatch deadlines are measured against, either the
 * steady clock or a value moved by hand. The mode and the manual reading share one mutex, so a
 * reader never sees one without the other. Each change of mode or reading ends by waking the
 * queues, whose waiters then work out their waits again.
 */
#include "DispatchTime.h"

#include "DispatchQueue.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>

// Defined with the queues: wakes every queue so that waiting delayed work sees the new time.
void dispatchClockDidChange();

namespace {

double steadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::mutex clockMutex;
bool manualDispatchTime = false;
double manualSeconds = 0;

}  // namespace

DispatchTime DispatchTime::now() { return DispatchClock::now(); }

DispatchTime DispatchClock::now() {
    std::lock_guard lock(clockMutex);
    return {manualDispatchTime ? manualSeconds : steadySeconds()};
}

void DispatchClock::useManualClock() {
    {
        std::lock_guard lock(clockMutex);
        // A second call keeps the manual reading instead of jumping to the steady clock.
        if (!manualDispatchTime) manualSeconds = steadySeconds();
        manualDispatchTime = true;
    }
    // Called after clockMutex is released: workers read the clock while holding their queue's
    // mutex, which this call takes, so keeping both could deadlock.
    dispatchClockDidChange();
}

void DispatchClock::useManualClock(DispatchTime start) {
    {
        std::lock_guard lock(clockMutex);
        manualSeconds = start.seconds;
        manualDispatchTime = true;
    }
    dispatchClockDidChange();
}

void DispatchClock::useSystemClock() {
    {
        std::lock_guard lock(clockMutex);
        manualDispatchTime = false;
    }
    dispatchClockDidChange();
}

bool DispatchClock::isManual() {
    std::lock_guard lock(clockMutex);
    return manualDispatchTime;
}

void DispatchClock::advance(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) return;
    {
        std::lock_guard lock(clockMutex);
        if (!manualDispatchTime) return;
        manualSeconds += seconds;
    }
    dispatchClockDidChange();
}
