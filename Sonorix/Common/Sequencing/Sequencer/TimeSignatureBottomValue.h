#pragma once

#include <cstdint>
#include <optional>

// The note value of a time signature; the raw value is its power of two.
enum class TimeSignatureBottomValue : uint8_t { two = 1, four = 2, eight = 3, sixteen = 4 };

// None for 0 and for 5 and above.
std::optional<TimeSignatureBottomValue> makeTimeSignatureBottomValue(uint8_t rawValue);
inline uint8_t rawValue(TimeSignatureBottomValue value) { return static_cast<uint8_t>(value); }
// 2, 4, 8 or 16.
inline int noteValue(TimeSignatureBottomValue value) { return 1 << rawValue(value); }
