/*
 * Composes, inverts and applies affine maps held as six numbers, treating points as row vectors,
 * so the left operand of a product acts first.
 */
#include "CGAffineTransform.h"

CGAffineTransform CGAffineTransform::makeRotation(CGFloat angle) {
    const CGFloat cs = std::cos(angle), sn = std::sin(angle);
    return {cs, sn, -sn, cs, 0, 0};
}

CGAffineTransform CGAffineTransform::concatenating(const CGAffineTransform& o) const {
    return {a * o.a + b * o.c,         a * o.b + b * o.d,         c * o.a + d * o.c,
            c * o.b + d * o.d,         tx * o.a + ty * o.c + o.tx, tx * o.b + ty * o.d + o.ty};
}

CGAffineTransform CGAffineTransform::inverted() const {
    const CGFloat det = a * d - b * c;
    if (det == 0) return *this;  // a singular transform has no inverse; the platform returns it unchanged
    // The translation is the original one sent backwards through the inverted linear part: scale 2
    // with tx 10 gives scale 0.5 with tx -5.
    return {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
}

CGRect CGAffineTransform::apply(const CGRect& r) const {
    if (r.isNull()) return r;
    const CGPoint corners[] = {{r.minX(), r.minY()}, {r.maxX(), r.minY()}, {r.minX(), r.maxY()}, {r.maxX(), r.maxY()}};
    // A quarter turn takes {0, 0, 2, 1} to about {-1, 0, 1, 2}.
    CGFloat x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (CGPoint p : corners) {
        CGPoint q = apply(p);
        x0 = std::min(x0, q.x); y0 = std::min(y0, q.y);
        x1 = std::max(x1, q.x); y1 = std::max(y1, q.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}
