#pragma once

#include <cstddef>
#include <functional>
#include <optional>

#include "CGGeometry.h"

// How a kit fits its fixed design canvas into the frame it is asked to paint.
class ResizingBehavior {
public:
    enum Value : int { uniformFit = 0, uniformFill = 1, freeScale = 2, noScale = 3 };

    constexpr ResizingBehavior(Value value) : value_(value) {}
    // A case for 0...3, none for any other raw value.
    static constexpr std::optional<ResizingBehavior> make(int rawValue) {
        if (rawValue < uniformFit || rawValue > noScale) return std::nullopt;
        return ResizingBehavior(Value(rawValue));
    }

    constexpr int rawValue() const { return value_; }
    constexpr operator Value() const { return value_; }

    // The rectangle in which the canvas `rect` is drawn, centred inside `target`. Equal rectangles and the zero
    // target leave `rect` as it is.
    CGRect apply(const CGRect& rect, const CGRect& target) const;

private:
    Value value_;
};

template <>
struct std::hash<ResizingBehavior> {
    std::size_t operator()(ResizingBehavior r) const noexcept { return std::hash<int>()(r.rawValue()); }
};
