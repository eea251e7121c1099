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
bool manual = false;
double manualSeconds = 0;

}  // namespace

DispatchTime DispatchTime::now() { return DispatchClock::now(); }

DispatchTime DispatchClock::now() {
    std::lock_guard lock(clockMutex);
    return {manual ? manualSeconds : steadySeconds()};
}

void DispatchClock::useManualClock() {
    {
        std::lock_guard lock(clockMutex);
        if (!manual) manualSeconds = steadySeconds();
        manual = true;
    }
    dispatchClockDidChange();
}

void DispatchClock::useManualClock(DispatchTime start) {
    {
        std::lock_guard lock(clockMutex);
        manualSeconds = start.seconds;
        manual = true;
    }
    dispatchClockDidChange();
}

void DispatchClock::useSystemClock() {
    {
        std::lock_guard lock(clockMutex);
        manual = false;
    }
    dispatchClockDidChange();
}

bool DispatchClock::isManual() {
    std::lock_guard lock(clockMutex);
    return manual;
}

void DispatchClock::advance(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) return;
    {
        std::lock_guard lock(clockMutex);
        if (!manual) return;
        manualSeconds += seconds;
    }
    dispatchClockDidChange();
}
