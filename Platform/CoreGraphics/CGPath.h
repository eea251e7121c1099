#pragma once

#include <optional>
#include <vector>

#include "CGAffineTransform.h"

struct _cairo;

// A path as a list of elements in user coordinates; the value behind UIBezierPath.
class CGPath {
public:
    enum class ElementType { moveTo, lineTo, curveTo, closeSubpath };
    struct Element {
        ElementType type;
        CGPoint points[3];  // lineTo/moveTo use points[0]; curveTo: control 1, control 2, end
    };

    void move(CGPoint p);
    void addLine(CGPoint p);
    void addCurve(CGPoint end, CGPoint control1, CGPoint control2);
    void closeSubpath();

    bool isEmpty() const { return elements_.empty(); }
    const std::vector<Element>& elements() const { return elements_; }
    std::optional<CGPoint> currentPoint() const;

    // Smallest rectangle holding every point, control points included; the null rectangle when empty.
    CGRect boundingBox() const;
    // Whether p lies inside by the non-zero (or even-odd) rule.
    bool contains(CGPoint p, bool evenOdd = false) const;

    void apply(const CGAffineTransform& t);
    // Replays the path into a Cairo context's current path.
    void addTo(_cairo* cr) const;

private:
    std::vector<Element> elements_;
    CGPoint subpathStart_{};
};
