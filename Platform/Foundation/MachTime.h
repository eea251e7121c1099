#pragma once

#include <cstdint>

// The host clock's timebase: numer / denom turns host-time ticks into nanoseconds. Host time here is
// already in nanoseconds, so the timebase is 1/1.
struct mach_timebase_info_data_t {
    uint32_t numer = 0;
    uint32_t denom = 0;
};
using mach_timebase_info_t = mach_timebase_info_data_t*;
using kern_return_t = int;
constexpr kern_return_t KERN_SUCCESS = 0;

kern_return_t mach_timebase_info(mach_timebase_info_t info);
