#pragma once

#include <optional>

// The panels the main container shows in its top area, one at a time.
enum class ChildView : int { mainView = 0, moreView = 1, presetsView = 2, samplesView = 3, aboutView = 4 };

// The case of a raw value; none outside 0 ... 4.
constexpr std::optional<ChildView> makeChildView(int rawValue) {
    if (rawValue < 0 || rawValue > 4) return std::nullopt;
    return ChildView(rawValue);
}
