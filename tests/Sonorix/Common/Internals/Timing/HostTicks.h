#pragma once

#include <cstdint>

inline constexpr uint64_t kSecond = 1'000'000'000;  // host ticks: the host clock counts nanoseconds
