#pragma once

#include <optional>
#include <string>

// Musical note lengths. Part of the model; nothing in the instrument reads it yet.
class Rate {
public:
    enum Case : int {
        eightBars = 0,
        fourBars,
        threeBars,
        twoBars,
        bar,
        half,
        halfTriplet,
        quarter,
        quarterTriplet,
        eighth,
        eighthTriplet,
        sixteenth,
        sixteenthTriplet,
        thirtySecondth,
        sixtyFourth,
    };

    constexpr Rate(Case value) : case_(value) {}
    constexpr operator Case() const { return case_; }

    static std::optional<Rate> fromRawValue(long long rawValue);
    constexpr int rawValue() const { return case_; }
    const std::string& description() const;

private:
    Case case_;
};
