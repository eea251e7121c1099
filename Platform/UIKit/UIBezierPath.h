#pragma once

#include "CGContext.h"
#include "CGPath.h"

// Which corners of a rounded rectangle are rounded.
enum class UIRectCorner : unsigned {
    topLeft = 1,
    topRight = 2,
    bottomLeft = 4,
    bottomRight = 8,
    allCorners = 15,
};
inline UIRectCorner operator|(UIRectCorner a, UIRectCorner b) { return UIRectCorner(unsigned(a) | unsigned(b)); }
inline bool contains(UIRectCorner set, UIRectCorner c) { return (unsigned(set) & unsigned(c)) != 0; }

// A path with its own line style, painted into the current context. Kept as a value: drawing code builds its
// paths on the spot, and a copy is a separate path.
class UIBezierPath {
public:
    UIBezierPath() = default;
    explicit UIBezierPath(const CGPath& path) : path_(path) {}
    static UIBezierPath rect(const CGRect& r);
    static UIBezierPath ovalIn(const CGRect& r);
    // Corner radius limited to half the shorter side.
    static UIBezierPath roundedRect(const CGRect& r, CGFloat cornerRadius);
    static UIBezierPath roundedRect(const CGRect& r, UIRectCorner byRoundingCorners, CGSize cornerRadii);

    void move(CGPoint to);
    void addLine(CGPoint to);
    void addCurve(CGPoint to, CGPoint controlPoint1, CGPoint controlPoint2);
    void close();
    void removeAllPoints() { path_ = CGPath(); }
    void apply(const CGAffineTransform& t) { path_.apply(t); }

    bool isEmpty() const { return path_.isEmpty(); }
    // Includes curve control points; the null rectangle for an empty path.
    CGRect bounds() const { return path_.boundingBox(); }
    bool contains(CGPoint p) const { return path_.contains(p, usesEvenOddFillRule_); }
    const CGPath& cgPath() const { return path_; }

    CGFloat lineWidth() const { return lineWidth_; }
    void setLineWidth(CGFloat w) { lineWidth_ = w; }
    CGLineCap lineCapStyle() const { return lineCap_; }
    void setLineCapStyle(CGLineCap c) { lineCap_ = c; }
    CGLineJoin lineJoinStyle() const { return lineJoin_; }
    void setLineJoinStyle(CGLineJoin j) { lineJoin_ = j; }
    CGFloat miterLimit() const { return miterLimit_; }
    void setMiterLimit(CGFloat m) { miterLimit_ = m; }
    bool usesEvenOddFillRule() const { return usesEvenOddFillRule_; }
    void setUsesEvenOddFillRule(bool v) { usesEvenOddFillRule_ = v; }

    // Paint with the current context's fill or stroke colour; without a context, nothing happens.
    void fill() const;
    void stroke() const;
    // Intersects the current context's clip with the path's interior.
    void addClip() const;

private:
    CGPath path_;
    CGFloat lineWidth_ = 1;
    CGLineCap lineCap_ = CGLineCap::butt;
    CGLineJoin lineJoin_ = CGLineJoin::miter;
    CGFloat miterLimit_ = 10;
    bool usesEvenOddFillRule_ = false;
};
