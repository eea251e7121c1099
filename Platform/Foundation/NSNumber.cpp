#include "NSNumber.h"

#include <cmath>
#include <limits>

long long NSNumber::longLongValue() const noexcept {
    if (kind_ != Kind::floatingPoint) return integer_;
    if (std::isnan(double_)) return 0;
    // 2^63 is the first double past the range; the cast of anything at or past it is undefined.
    constexpr double limit = 9223372036854775808.0;
    if (double_ >= limit) return std::numeric_limits<long long>::max();
    if (double_ < -limit) return std::numeric_limits<long long>::min();
    return static_cast<long long>(double_);
}

bool NSNumber::operator==(const NSNumber& other) const noexcept {
    if (kind_ != Kind::floatingPoint && other.kind_ != Kind::floatingPoint) return integer_ == other.integer_;
    return double_ == other.double_;
}
