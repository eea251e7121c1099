/*
 * Value types for points, sizes and rectangles, with the rectangle arithmetic that drawing code
 * builds on. A rectangle may be stored with a negative width or height; the edge accessors and the
 * set operations read it through standardized(), so callers need not normalise it first. The null
 * rectangle, marked by an infinite origin, means "no area at all" and differs from an empty one,
 * which still has a position. intersection() returns null when nothing is shared and unionWith()
 * ignores null, so a bounding box can be gathered starting from null().
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

// Geometry values of the drawing layer. Coordinates are points with the origin at the top left and y growing
// downward; angles are radians, positive turning clockwise on screen.
using CGFloat = double;

struct CGPoint {
    CGFloat x = 0;
    CGFloat y = 0;

    static constexpr CGPoint zero() { return {}; }
    bool operator==(const CGPoint&) const = default;
};

struct CGSize {
    CGFloat width = 0;
    CGFloat height = 0;

    static constexpr CGSize zero() { return {}; }
    bool operator==(const CGSize&) const = default;
};

struct CGRect {
    CGPoint origin;
    CGSize size;

    constexpr CGRect() = default;
    constexpr CGRect(CGPoint o, CGSize s) : origin(o), size(s) {}
    constexpr CGRect(CGFloat x, CGFloat y, CGFloat w, CGFloat h) : origin{x, y}, size{w, h} {}

    static constexpr CGRect zero() { return {}; }
    static CGRect null() {
        constexpr CGFloat inf = std::numeric_limits<CGFloat>::infinity();
        return {inf, inf, 0, 0};
    }
    bool isNull() const { return std::isinf(origin.x) || std::isinf(origin.y); }
    bool isEmpty() const { return isNull() || size.width == 0 || size.height == 0; }

    // The same rectangle with a non-negative width and height.
    CGRect standardized() const {
        CGRect r = *this;
        // The origin moves to the opposite edge: x 10 with width -4 becomes x 6 with width 4.
        if (r.size.width < 0) { r.origin.x += r.size.width; r.size.width = -r.size.width; }
        if (r.size.height < 0) { r.origin.y += r.size.height; r.size.height = -r.size.height; }
        return r;
    }

    CGFloat width() const { return std::abs(size.width); }
    CGFloat height() const { return std::abs(size.height); }
    CGFloat minX() const { return standardized().origin.x; }
    CGFloat minY() const { return standardized().origin.y; }
    CGFloat maxX() const { return minX() + width(); }
    CGFloat maxY() const { return minY() + height(); }
    CGFloat midX() const { return minX() + width() / 2; }
    CGFloat midY() const { return minY() + height() / 2; }

    // Half-open on the far edges, as the platform tests containment.
    bool contains(CGPoint p) const {
        return !isEmpty() && p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
    }
    bool contains(const CGRect& r) const {
        // The far edges are inclusive here, unlike the point test, so a rectangle contains itself.
        // An empty but not null r can be contained too.
        return !isEmpty() && !r.isNull() && r.minX() >= minX() && r.maxX() <= maxX() && r.minY() >= minY() &&
               r.maxY() <= maxY();
    }
    bool intersects(const CGRect& r) const { return !intersection(r).isNull(); }

    CGRect insetBy(CGFloat dx, CGFloat dy) const {
        CGRect s = standardized();
        // Negative insets grow the rectangle. Width 10 inset by 5 leaves width 0, still a placed
        // rectangle; inset by 6 gives -2 and so null.
        CGRect r(s.origin.x + dx, s.origin.y + dy, s.size.width - 2 * dx, s.size.height - 2 * dy);
        return (r.size.width < 0 || r.size.height < 0) ? null() : r;
    }
    CGRect offsetBy(CGFloat dx, CGFloat dy) const {
        CGRect s = standardized();
        return {s.origin.x + dx, s.origin.y + dy, s.size.width, s.size.height};
    }
    CGRect intersection(const CGRect& r) const {
        if (isNull() || r.isNull()) return null();
        CGFloat x0 = std::max(minX(), r.minX()), y0 = std::max(minY(), r.minY());
        CGFloat x1 = std::min(maxX(), r.maxX()), y1 = std::min(maxY(), r.maxY());
        // The comparison is strict, so rectangles that only touch still intersect: 0 to 10 and 10
        // to 20 give x 10 with width 0, and intersects() is true.
        if (x1 < x0 || y1 < y0) return null();
        return {x0, y0, x1 - x0, y1 - y0};
    }
    CGRect unionWith(const CGRect& r) const {
        // Null adds nothing, but an empty rectangle with a finite origin still stretches the
        // result.
        if (isNull()) return r;
        if (r.isNull()) return *this;
        CGFloat x0 = std::min(minX(), r.minX()), y0 = std::min(minY(), r.minY());
        CGFloat x1 = std::max(maxX(), r.maxX()), y1 = std::max(maxY(), r.maxY());
        return {x0, y0, x1 - x0, y1 - y0};
    }

    // Rectangles are equal when their standardized forms are.
    bool operator==(const CGRect& r) const {
        CGRect a = standardized(), b = r.standardized();
        return a.origin == b.origin && a.size == b.size;
    }
};
