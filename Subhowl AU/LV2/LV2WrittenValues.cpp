/*
 * Passes float bit patterns between two threads through a ring and two running counters, each
 * stored by one thread.
 */
#include "LV2WrittenValues.h"

#include <bit>

void LV2WrittenValues::written(float value) noexcept {
    const uint32_t count = written_.load(std::memory_order_relaxed);
    bits_[count % kCapacity].store(std::bit_cast<uint32_t>(value), std::memory_order_relaxed);
    // Released after the slot is filled, so a reader that acquires this count finds the value
    // there.
    written_.store(count + 1, std::memory_order_release);
}

bool LV2WrittenValues::handedBack(float value) noexcept {
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    const uint32_t count = written_.load(std::memory_order_acquire);
    uint32_t from = done_.load(std::memory_order_relaxed);
    // With 100 written and 10 done, the search starts at 36.
    if (count - from > kCapacity) from = count - kCapacity;
    for (uint32_t i = from; i != count; ++i) {
        if (bits_[i % kCapacity].load(std::memory_order_relaxed) == bits) {
            done_.store(i + 1, std::memory_order_relaxed);
            return true;
        }
    }
    done_.store(count, std::memory_order_relaxed);
    return false;
}
