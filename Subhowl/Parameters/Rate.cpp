/*
 * Checks raw numbers and names note lengths. The texts stand in enumerator order because
 * description() indexes them by raw value: 7, quarter, gives "1/4 note".
 */
#include "Rate.h"

#include <array>

std::optional<Rate> Rate::fromRawValue(long long rawValue) {
    if (rawValue < 0 || rawValue > sixtyFourth) return std::nullopt;
    return Rate(static_cast<Case>(rawValue));
}

const std::string& Rate::description() const {
    static const std::array<std::string, 15> texts{
        "8 bars",   "4 bars",      "3 bars",   "2 bars",       "1 bar",    "1/2 note",      "1/2 triplet",
        "1/4 note", "1/4 triplet", "1/8 note", "1/8 triplet",  "1/16 note", "1/16 triplet", "1/32 note",
        "1/64 note",
    };
    return texts[static_cast<std::size_t>(case_)];
}
