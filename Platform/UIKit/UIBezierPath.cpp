/*
 * Builds closed shapes (rectangle, oval, rounded rectangle) as paths, and paints or clips the
 * current graphics context with a path. The shape builders standardize the rectangle first, then
 * walk its outline clockwise on screen, with addQuarter supplying the curves. fill, stroke and
 * addClip look up the current context at each call and replace its path with this one before the
 * operation; without a context they return.
 */
#include "UIBezierPath.h"

#include <algorithm>

#include "UIGraphics.h"

namespace {
// Control-point distance of a cubic quarter ellipse, as a fraction of the radius.
constexpr CGFloat kappa = 0.5522847498307936;

// A quarter ellipse from the end of the current path, around `centre`, from angle index q to q + 1
// (0 = right, 1 = bottom, 2 = left, 3 = top; y down, so turning clockwise on screen).
void addQuarter(CGPath& p, CGPoint centre, CGSize radii, int q) {
    // The first direction is repeated at the end, so index (q % 4) + 1 needs no wrap when q is 3.
    static const CGFloat dirs[5][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 0}};
    const CGFloat* a = dirs[q % 4];
    const CGFloat* b = dirs[(q % 4) + 1];
    // The path must already end at `from`, which is computed here just to place the first control
    // point. With centre (0, 0), radii 10 by 10 and q = 0, the curve runs from (10, 0) to (0, 10)
    // with controls near (10, 5.52) and (5.52, 10).
    const CGPoint from{centre.x + a[0] * radii.width, centre.y + a[1] * radii.height};
    const CGPoint to{centre.x + b[0] * radii.width, centre.y + b[1] * radii.height};
    p.addCurve(to, {from.x + b[0] * kappa * radii.width, from.y + b[1] * kappa * radii.height},
               {to.x + a[0] * kappa * radii.width, to.y + a[1] * kappa * radii.height});
}
}  // namespace

UIBezierPath UIBezierPath::rect(const CGRect& r) {
    const CGRect s = r.standardized();
    CGPath p;
    p.move({s.minX(), s.minY()});
    p.addLine({s.maxX(), s.minY()});
    p.addLine({s.maxX(), s.maxY()});
    p.addLine({s.minX(), s.maxY()});
    p.closeSubpath();
    return UIBezierPath(p);
}

UIBezierPath UIBezierPath::ovalIn(const CGRect& r) {
    const CGRect s = r.standardized();
    CGPath p;
    const CGPoint c{s.midX(), s.midY()};
    const CGSize radii{s.width() / 2, s.height() / 2};
    // Quarter 0 starts at the rightmost point, and each quarter ends where the next begins.
    p.move({s.maxX(), c.y});
    for (int q = 0; q < 4; ++q) addQuarter(p, c, radii, q);
    p.closeSubpath();
    return UIBezierPath(p);
}

UIBezierPath UIBezierPath::roundedRect(const CGRect& r, CGFloat cornerRadius) {
    return roundedRect(r, UIRectCorner::allCorners, {cornerRadius, cornerRadius});
}

UIBezierPath UIBezierPath::roundedRect(const CGRect& r, UIRectCorner corners, CGSize cornerRadii) {
    const CGRect s = r.standardized();
    // Each axis is limited to half its own side, so neighbouring corners meet at most in the
    // middle of an edge; a negative radius becomes 0.
    const CGSize rad{std::clamp(cornerRadii.width, 0.0, s.width() / 2), std::clamp(cornerRadii.height, 0.0, s.height() / 2)};
    // The :: is needed because the member contains(CGPoint) hides the free function.
    auto radiusOf = [&](UIRectCorner c) { return ::contains(corners, c) ? rad : CGSize{0, 0}; };
    const CGSize tl = radiusOf(UIRectCorner::topLeft), tr = radiusOf(UIRectCorner::topRight);
    const CGSize br = radiusOf(UIRectCorner::bottomRight), bl = radiusOf(UIRectCorner::bottomLeft);

    CGPath p;
    // Starts just past the top left corner. A square corner has zero radii, so its edge runs right
    // into the corner point and the curve is skipped.
    p.move({s.minX() + tl.width, s.minY()});
    p.addLine({s.maxX() - tr.width, s.minY()});
    if (tr.width > 0 && tr.height > 0) addQuarter(p, {s.maxX() - tr.width, s.minY() + tr.height}, tr, 3);
    p.addLine({s.maxX(), s.maxY() - br.height});
    if (br.width > 0 && br.height > 0) addQuarter(p, {s.maxX() - br.width, s.maxY() - br.height}, br, 0);
    p.addLine({s.minX() + bl.width, s.maxY()});
    if (bl.width > 0 && bl.height > 0) addQuarter(p, {s.minX() + bl.width, s.maxY() - bl.height}, bl, 1);
    p.addLine({s.minX(), s.minY() + tl.height});
    if (tl.width > 0 && tl.height > 0) addQuarter(p, {s.minX() + tl.width, s.minY() + tl.height}, tl, 2);
    p.closeSubpath();
    return UIBezierPath(p);
}

void UIBezierPath::move(CGPoint to) { path_.move(to); }
void UIBezierPath::addLine(CGPoint to) { path_.addLine(to); }
void UIBezierPath::addCurve(CGPoint to, CGPoint c1, CGPoint c2) { path_.addCurve(to, c1, c2); }
void UIBezierPath::close() { path_.closeSubpath(); }

void UIBezierPath::fill() const {
    CGContext* ctx = UIGraphicsGetCurrentContext();
    if (!ctx || path_.isEmpty()) return;
    ctx->beginPath();
    ctx->addPath(path_);
    ctx->fillPath(usesEvenOddFillRule_ ? CGPathFillRule::evenOdd : CGPathFillRule::winding);
}

void UIBezierPath::stroke() const {
    CGContext* ctx = UIGraphicsGetCurrentContext();
    if (!ctx || path_.isEmpty()) return;
    // The line style is set inside a saved state so that it does not leak into later drawing.
    ctx->saveGState();
    ctx->setLineWidth(lineWidth_);
    ctx->setLineCap(lineCap_);
    ctx->setLineJoin(lineJoin_);
    ctx->setMiterLimit(miterLimit_);
    ctx->beginPath();
    ctx->addPath(path_);
    ctx->strokePath();
    ctx->restoreGState();
}

void UIBezierPath::addClip() const {
    CGContext* ctx = UIGraphicsGetCurrentContext();
    if (!ctx) return;
    // Nothing is saved or restored here: the clip stays in force until the caller restores the
    // graphics state.
    ctx->beginPath();
    ctx->addPath(path_);
    ctx->clip(usesEvenOddFillRule_ ? CGPathFillRule::evenOdd : CGPathFillRule::winding);
}
