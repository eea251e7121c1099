#pragma once

#include <cstdint>

// The host clock: mach_absolute_time counts ticks of a monotonic clock; numer / denom of the timebase
// turns ticks into nanoseconds. Host time here is the steady clock in nanoseconds, so the timebase is 1/1.
struct mach_timebase_info_data_t {
    uint32_t numer = 0;
    uint32_t denom = 0;
};
using mach_timebase_info_t = mach_timebase_info_data_t*;
using kern_return_t = int;
constexpr kern_return_t KERN_SUCCESS = 0;

kern_return_t mach_timebase_info(mach_timebase_info_t info);
// Safe on the render thread: no allocation, no lock.
uint64_t mach_absolute_time();

// Test hook: a host clock that stands still until moved, so that tests can say exactly what time it
// is. Every reader of the host clock (the engine's render times too) sees it while it is in force.
struct MachTestClock {
    // From now on the host clock reads `ticks`.
    static void set(uint64_t ticks);
    // Moves the manual clock on (starting it at the system clock's reading when none is in force).
    static void advance(uint64_t ticks);
    // Back to the steady clock.
    static void useSystemClock();
    static bool isManual();
};
