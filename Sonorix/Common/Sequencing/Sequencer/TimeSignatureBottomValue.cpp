/*
 * Turns a raw byte into a note value, refusing what the enum does not name.
 */
#include "TimeSignatureBottomValue.h"

std::optional<TimeSignatureBottomValue> makeTimeSignatureBottomValue(uint8_t rawValue) {
    if (rawValue < 1 || rawValue > 4) return std::nullopt;
    return static_cast<TimeSignatureBottomValue>(rawValue);
}
