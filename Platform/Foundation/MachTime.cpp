/*
 * Reads host time from the steady clock, or from a manual tick count while the test clock is in
 * force. Two process-wide atomics, a flag and the count, carry that choice to every reader without
 * a lock.
 */
#include "MachTime.h"

#include <atomic>
#include <chrono>

namespace {

std::atomic<bool> manualMachTime{false};
std::atomic<uint64_t> manualTicks{0};

uint64_t systemTicks() {
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

}  // namespace

kern_return_t mach_timebase_info(mach_timebase_info_t info) {
    if (!info) return 4;  // KERN_INVALID_ARGUMENT
    info->numer = 1;
    info->denom = 1;
    return KERN_SUCCESS;
}

uint64_t mach_absolute_time() {
    if (manualMachTime.load(std::memory_order_acquire)) return manualTicks.load(std::memory_order_acquire);
    return systemTicks();
}

void MachTestClock::set(uint64_t ticks) {
    // The count is stored before the flag, so a reader that sees the flag set also sees these
    // ticks.
    manualTicks.store(ticks, std::memory_order_release);
    manualMachTime.store(true, std::memory_order_release);
}

void MachTestClock::advance(uint64_t ticks) {
    // With no manual clock in force, time first freezes at the current reading, discarding older
    // manual ticks. After set(100), advance(5) gives 105.
    if (!manualMachTime.load(std::memory_order_acquire)) set(systemTicks());
    manualTicks.fetch_add(ticks, std::memory_order_acq_rel);
}

void MachTestClock::useSystemClock() { manualMachTime.store(false, std::memory_order_release); }

bool MachTestClock::isManual() { return manualMachTime.load(std::memory_order_acquire); }
