#pragma once

#include <vector>

#include "CGColor.h"

// Colour stops in device RGB. Locations run 0...1; two stops may share a location (a hard edge), kept in order.
class CGGradient {
public:
    struct Stop {
        CGFloat location;
        CGColor color;
    };

    // Locations may be empty: the colours are then spread evenly from 0 to 1.
    CGGradient(const std::vector<CGColor>& colors, const std::vector<CGFloat>& locations);

    const std::vector<Stop>& stops() const { return stops_; }

private:
    std::vector<Stop> stops_;
};

// Options of a gradient drawing: whether the end colours continue beyond the start and end points.
enum class CGGradientDrawingOptions { none = 0, drawsBeforeStartLocation = 1, drawsAfterEndLocation = 2 };
inline CGGradientDrawingOptions operator|(CGGradientDrawingOptions a, CGGradientDrawingOptions b) {
    return CGGradientDrawingOptions(int(a) | int(b));
}
inline bool hasOption(CGGradientDrawingOptions set, CGGradientDrawingOptions o) { return (int(set) & int(o)) != 0; }
