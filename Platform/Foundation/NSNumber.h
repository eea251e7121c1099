#pragma once

#include <concepts>
#include <limits>
#include <type_traits>

// A boxed number, as the platform's object runtime hands values of numeric properties around: it keeps
// whether it was made from a Boolean, an integer or a floating-point value, and reads back as any of them.
class NSNumber {
public:
    enum class Kind { boolean, integer, floatingPoint };

    NSNumber(bool value) : kind_(Kind::boolean), integer_(value), double_(value) {}
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    NSNumber(T value) : kind_(Kind::integer), integer_(static_cast<long long>(value)), double_(double(value)) {}
    template <std::floating_point T>
    NSNumber(T value) : kind_(Kind::floatingPoint), double_(double(value)) {}

    Kind kind() const noexcept { return kind_; }
    double doubleValue() const noexcept { return double_; }
    // Anything but zero is true (not a number included).
    bool boolValue() const noexcept { return kind_ == Kind::floatingPoint ? double_ != 0 : integer_ != 0; }
    // A floating-point value truncated toward zero and held to the integer range; not a number gives 0.
    long long longLongValue() const noexcept;

    // The value as the type a property's setter takes.
    template <typename T>
        requires std::is_arithmetic_v<T>
    T value() const noexcept {
        if constexpr (std::same_as<T, bool>)
            return boolValue();
        else if constexpr (std::floating_point<T>)
            return T(double_);
        else
            return clampedInteger<T>();
    }

    // Equal values compare equal whatever they were made from (true equals 1 and 1.0).
    bool operator==(const NSNumber& other) const noexcept;

private:
    template <std::integral T>
    T clampedInteger() const noexcept;

    Kind kind_;
    long long integer_ = 0;
    double double_ = 0;
};

template <std::integral T>
T NSNumber::clampedInteger() const noexcept {
    const long long whole = longLongValue();
    if (whole < static_cast<long long>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    if constexpr (sizeof(T) < sizeof(long long) || std::is_signed_v<T>)
        if (whole > static_cast<long long>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    return static_cast<T>(whole);
}
