/*
 * Records a path as a list of elements and answers questions about it. The building methods append
 * elements and keep subpathStart_ in step, so currentPoint() is right after a close. Replaying
 * goes through addTo(), which contains() also uses to let Cairo do the hit test on a throwaway
 * surface.
 */
#include "CGPath.h"

#include <cairo.h>

void CGPath::move(CGPoint p) {
    elements_.push_back({ElementType::moveTo, {p, {}, {}}});
    subpathStart_ = p;
}

void CGPath::addLine(CGPoint p) {
    // A line needs a starting point; on an empty path it becomes a move, and no segment is
    // recorded.
    if (elements_.empty()) { move(p); return; }
    elements_.push_back({ElementType::lineTo, {p, {}, {}}});
}

void CGPath::addCurve(CGPoint end, CGPoint control1, CGPoint control2) {
    // With no current point the curve starts at its first control point, as cairo_curve_to does.
    if (elements_.empty()) move(control1);
    elements_.push_back({ElementType::curveTo, {control1, control2, end}});
}

void CGPath::closeSubpath() {
    if (elements_.empty() || elements_.back().type == ElementType::closeSubpath) return;
    elements_.push_back({ElementType::closeSubpath, {}});
}

std::optional<CGPoint> CGPath::currentPoint() const {
    if (elements_.empty()) return std::nullopt;
    const Element& e = elements_.back();
    switch (e.type) {
        // Closing returns the pen to where the subpath began.
        case ElementType::closeSubpath: return subpathStart_;
        case ElementType::curveTo: return e.points[2];
        default: return e.points[0];
    }
}

CGRect CGPath::boundingBox() const {
    CGRect box = CGRect::null();
    for (const Element& e : elements_) {
        // A close has no point of its own; counting its zeros would pull (0, 0) into the box.
        int n = e.type == ElementType::curveTo ? 3 : (e.type == ElementType::closeSubpath ? 0 : 1);
        for (int i = 0; i < n; ++i) box = box.unionWith(CGRect(e.points[i], CGSize{}));
    }
    return box;
}

void CGPath::apply(const CGAffineTransform& t) {
    for (Element& e : elements_)
        for (CGPoint& p : e.points) p = t.apply(p);
    // Without this, currentPoint() after a close would still give the old coordinates.
    subpathStart_ = t.apply(subpathStart_);
}

// Appends to whatever path the context already holds, under its current transform.
void CGPath::addTo(cairo_t* cr) const {
    for (const Element& e : elements_) {
        switch (e.type) {
            case ElementType::moveTo: cairo_move_to(cr, e.points[0].x, e.points[0].y); break;
            case ElementType::lineTo: cairo_line_to(cr, e.points[0].x, e.points[0].y); break;
            case ElementType::curveTo:
                cairo_curve_to(cr, e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y, e.points[2].x,
                               e.points[2].y);
                break;
            case ElementType::closeSubpath: cairo_close_path(cr); break;
        }
    }
}

bool CGPath::contains(CGPoint p, bool evenOdd) const {
    if (elements_.empty()) return false;
    // Cairo's fill test is exact for curves; a 1x1 surface is enough since no pixel is touched.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(s);
    addTo(cr);
    cairo_set_fill_rule(cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    const bool inside = cairo_in_fill(cr, p.x, p.y);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return inside;
}
