#pragma once

#include "CGGeometry.h"

// An affine map x' = a x + c y + tx, y' = b x + d y + ty. In the y-down system a positive rotation turns clockwise.
struct CGAffineTransform {
    CGFloat a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static constexpr CGAffineTransform identity() { return {}; }
    static CGAffineTransform makeTranslation(CGFloat x, CGFloat y) { return {1, 0, 0, 1, x, y}; }
    static CGAffineTransform makeScale(CGFloat sx, CGFloat sy) { return {sx, 0, 0, sy, 0, 0}; }
    static CGAffineTransform makeRotation(CGFloat angle);

    bool isIdentity() const { return *this == identity(); }

    // The transform that applies `other` after this one.
    CGAffineTransform concatenating(const CGAffineTransform& other) const;
    // Operations applied before this transform, as the platform's translatedBy/scaledBy/rotated do.
    CGAffineTransform translatedBy(CGFloat x, CGFloat y) const { return makeTranslation(x, y).concatenating(*this); }
    CGAffineTransform scaledBy(CGFloat sx, CGFloat sy) const { return makeScale(sx, sy).concatenating(*this); }
    CGAffineTransform rotated(CGFloat angle) const { return makeRotation(angle).concatenating(*this); }
    CGAffineTransform inverted() const;

    CGPoint apply(CGPoint p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    CGSize apply(CGSize s) const { return {a * s.width + c * s.height, b * s.width + d * s.height}; }
    // The bounding box of the transformed rectangle.
    CGRect apply(const CGRect& r) const;

    bool operator==(const CGAffineTransform&) const = default;
};
