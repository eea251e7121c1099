#pragma once

#include <array>
#include <atomic>
#include <cstdint>

// The values an interface wrote to one control port that the host has not handed back yet, oldest first. Hosts
// hand them back in order, but may do so late (after the interface has written newer ones) or skip some: a value
// coming back that matches one of them is that write's echo, and it and every older write are done with; any
// other value is the host's own change, and none of the writes is awaited any longer.
// One thread writes (the interface's) and one hands back (the render thread); neither allocates nor waits. Past
// `kCapacity` writes awaited, the oldest are forgotten.
class LV2WrittenValues {
public:
    static constexpr uint32_t kCapacity = 64;

    void written(float value) noexcept;
    // True when `value` is the echo of an awaited write.
    bool handedBack(float value) noexcept;

private:
    std::array<std::atomic<uint32_t>, kCapacity> bits_{};
    std::atomic<uint32_t> written_{0};  // writes made, by the writing thread
    std::atomic<uint32_t> done_{0};     // writes handed back or given up, by the handing-back thread
};
