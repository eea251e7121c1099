#pragma once

#include <array>
#include <optional>

// The four bit depths that the crush-depth parameter selects; bits16 switches the bit-depth stage off.
class CrushDepth {
public:
    enum Case : int { bits16 = 0, bits12 = 1, bits8 = 2, bits6 = 3 };

    constexpr CrushDepth(Case value) : case_(value) {}
    constexpr operator Case() const { return case_; }

    static std::optional<CrushDepth> fromRawValue(long long rawValue);
    static const std::array<CrushDepth, 4>& allCases();
    // The parameter value rounded to one decimal and compared exactly with each case's value; none when
    // no case has it.
    static std::optional<CrushDepth> fromValue(float value);

    constexpr int rawValue() const { return case_; }
    // The crush-depth parameter value of this depth.
    float value() const;

private:
    Case case_;
};
