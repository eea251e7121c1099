/*
 * Draws through Cairo while keeping a second state stack beside Cairo's own: the matrix, clip and
 * current path live in the cairo_t, and colours, line style, alpha, blend mode and shadow live in
 * GState. Fills, strokes, gradients and images pass drawElement a closure, which runs straight on
 * the target when the state is plain, and otherwise on a scratch surface that composite then
 * blends in. Transparency layers take the same scratch and composite route, with cr_ swapped for
 * the layer's context between begin and end. Clips are also recorded as device-space paths so that
 * scratch contexts can repeat them.
 */
#include "CGContext.h"

#include <cairo.h>

#include <cmath>

#include "CGShadowBlur.h"

namespace {
cairo_operator_t cairoOperator(CGBlendMode m) {
    switch (m) {
        case CGBlendMode::normal: return CAIRO_OPERATOR_OVER;
        case CGBlendMode::multiply: return CAIRO_OPERATOR_MULTIPLY;
        case CGBlendMode::screen: return CAIRO_OPERATOR_SCREEN;
        case CGBlendMode::overlay: return CAIRO_OPERATOR_OVERLAY;
        case CGBlendMode::darken: return CAIRO_OPERATOR_DARKEN;
        case CGBlendMode::lighten: return CAIRO_OPERATOR_LIGHTEN;
        case CGBlendMode::colorDodge: return CAIRO_OPERATOR_COLOR_DODGE;
        case CGBlendMode::colorBurn: return CAIRO_OPERATOR_COLOR_BURN;
        case CGBlendMode::softLight: return CAIRO_OPERATOR_SOFT_LIGHT;
        case CGBlendMode::hardLight: return CAIRO_OPERATOR_HARD_LIGHT;
        case CGBlendMode::difference: return CAIRO_OPERATOR_DIFFERENCE;
        case CGBlendMode::exclusion: return CAIRO_OPERATOR_EXCLUSION;
        case CGBlendMode::hue: return CAIRO_OPERATOR_HSL_HUE;
        case CGBlendMode::saturation: return CAIRO_OPERATOR_HSL_SATURATION;
        case CGBlendMode::color: return CAIRO_OPERATOR_HSL_COLOR;
        case CGBlendMode::luminosity: return CAIRO_OPERATOR_HSL_LUMINOSITY;
        case CGBlendMode::clear: return CAIRO_OPERATOR_CLEAR;
        case CGBlendMode::copy: return CAIRO_OPERATOR_SOURCE;
        case CGBlendMode::sourceIn: return CAIRO_OPERATOR_IN;
        case CGBlendMode::sourceOut: return CAIRO_OPERATOR_OUT;
        case CGBlendMode::sourceAtop: return CAIRO_OPERATOR_ATOP;
        case CGBlendMode::destinationOver: return CAIRO_OPERATOR_DEST_OVER;
        case CGBlendMode::destinationIn: return CAIRO_OPERATOR_DEST_IN;
        case CGBlendMode::destinationOut: return CAIRO_OPERATOR_DEST_OUT;
        case CGBlendMode::destinationAtop: return CAIRO_OPERATOR_DEST_ATOP;
        case CGBlendMode::xor_: return CAIRO_OPERATOR_XOR;
        case CGBlendMode::plusLighter: return CAIRO_OPERATOR_ADD;
    }
    return CAIRO_OPERATOR_OVER;
}

void setSource(cairo_t* cr, const CGColor& c) { cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha); }

// Cairo computes x' = xx x + xy y + x0, so b is yx and c is xy; swapping them would reverse
// rotations.
CGAffineTransform fromCairo(const cairo_matrix_t& m) { return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0}; }
}  // namespace

// The stack starts with one default state, which restoreGState does not pop. The base scale goes
// into the matrix here and is also kept, because shadow sizes are scaled by it separately.
CGContext::CGContext(cairo_surface_t* target, int pixelWidth, int pixelHeight, CGFloat baseScale)
    : cr_(cairo_create(target)), region_{0, 0, pixelWidth, pixelHeight}, baseScale_(baseScale), stack_(1) {
    cairo_scale(cr_, baseScale, baseScale);
}

CGContext::~CGContext() {
    // Layers still open are dropped without being composited. cr_ is the innermost context, so the
    // loop destroys it and steps outward until the target's own context is left for the last call.
    while (!layers_.empty()) {
        cairo_destroy(cr_);
        cairo_surface_destroy(layers_.back().surface);
        cr_ = layers_.back().outerCairo;
        layers_.pop_back();
    }
    cairo_destroy(cr_);
}

// MARK: State

void CGContext::saveGState() {
    // The two stacks must be pushed and popped together: Cairo's brings back the matrix and clip,
    // this one the settings Cairo is not told about and the recorded clips that mirror its clip.
    stack_.push_back(state());
    cairo_save(cr_);
}

void CGContext::restoreGState() {
    // The bottom state belongs to the context (or to the open layer); an unmatched restore is ignored.
    const size_t floor = layers_.empty() ? 1 : layers_.back().outerStack.size() + 1;
    // A layer's stack is a copy of the outer one plus one inner state. With 3 outer states the
    // floor is 4, so a restore inside the layer cannot pop the layer's own state or those beneath
    // it.
    if (stack_.size() <= floor) return;
    stack_.pop_back();
    cairo_restore(cr_);
}

void CGContext::translateBy(CGFloat x, CGFloat y) { cairo_translate(cr_, x, y); }
void CGContext::scaleBy(CGFloat sx, CGFloat sy) { cairo_scale(cr_, sx, sy); }
void CGContext::rotate(CGFloat angle) { cairo_rotate(cr_, angle); }

void CGContext::concatenate(const CGAffineTransform& t) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    cairo_transform(cr_, &m);
}

CGAffineTransform CGContext::ctm() const {
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    return fromCairo(m);
}

void CGContext::setFillColor(const CGColor& c) { state().fill = c; }
void CGContext::setStrokeColor(const CGColor& c) { state().stroke = c; }
void CGContext::setLineWidth(CGFloat w) { state().lineWidth = w; }
void CGContext::setLineCap(CGLineCap cap) { state().cap = cap; }
void CGContext::setLineJoin(CGLineJoin join) { state().join = join; }
void CGContext::setMiterLimit(CGFloat limit) { state().miterLimit = limit; }
void CGContext::setAlpha(CGFloat alpha) { state().alpha = std::clamp(alpha, 0.0, 1.0); }
void CGContext::setBlendMode(CGBlendMode mode) { state().blend = mode; }

// A missing colour, or one with zero alpha, turns the shadow off whatever the offset and blur are.
void CGContext::setShadow(CGSize offset, CGFloat blur, std::optional<CGColor> color) {
    state().shadowOffset = offset;
    state().shadowBlur = std::max(0.0, blur);
    state().shadowColor = color;
}

void CGContext::setShadow(CGSize offset, CGFloat blur) { setShadow(offset, blur, CGColor{0, 0, 0, 1.0 / 3.0}); }

bool CGContext::hasShadow() const {
    const GState& g = state();
    return g.shadowColor && g.shadowColor->alpha > 0;
}

// MARK: Paths and clipping

void CGContext::beginPath() { cairo_new_path(cr_); }
void CGContext::addPath(const CGPath& path) { path.addTo(cr_); }

void CGContext::addRect(const CGRect& r) {
    const CGRect s = r.standardized();
    cairo_rectangle(cr_, s.origin.x, s.origin.y, s.size.width, s.size.height);
}

// GState is where line settings are kept, so they are set on whichever context is about to stroke;
// a scratch context would otherwise use Cairo's defaults.
void CGContext::applyLineStyle(cairo_t* cr) const {
    const GState& g = state();
    cairo_set_line_width(cr, g.lineWidth);
    cairo_set_line_cap(cr, g.cap == CGLineCap::round    ? CAIRO_LINE_CAP_ROUND
                           : g.cap == CGLineCap::square ? CAIRO_LINE_CAP_SQUARE
                                                        : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, g.join == CGLineJoin::round   ? CAIRO_LINE_JOIN_ROUND
                            : g.join == CGLineJoin::bevel ? CAIRO_LINE_JOIN_BEVEL
                                                          : CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(cr, g.miterLimit);
}

void CGContext::fillPath(CGPathFillRule rule) {
    // The path is lifted out in user space and appended again inside the closure, which may run on
    // a scratch context with no path of its own. Both contexts share one matrix, so the points
    // land on the same pixels. Clearing cr_ here uses up the path even if drawElement returns
    // early.
    std::shared_ptr<cairo_path_t> path(cairo_copy_path(cr_), cairo_path_destroy);
    cairo_new_path(cr_);
    const CGColor color = state().fill;
    drawElement([&](cairo_t* cr) {
        cairo_new_path(cr);
        cairo_append_path(cr, path.get());
        cairo_set_fill_rule(cr, rule == CGPathFillRule::evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        setSource(cr, color);
        cairo_fill(cr);
    });
}

void CGContext::strokePath() {
    std::shared_ptr<cairo_path_t> path(cairo_copy_path(cr_), cairo_path_destroy);
    cairo_new_path(cr_);
    const CGColor color = state().stroke;
    drawElement([&](cairo_t* cr) {
        cairo_new_path(cr);
        cairo_append_path(cr, path.get());
        applyLineStyle(cr);
        setSource(cr, color);
        cairo_stroke(cr);
    });
}

void CGContext::clip(CGPathFillRule rule) {
    const bool evenOdd = rule == CGPathFillRule::evenOdd;
    // Copying under the identity matrix yields device coordinates, so the recorded clip stays
    // valid when the matrix changes later. The restore brings back only the matrix; Cairo does not
    // keep the path in its saved state.
    cairo_save(cr_);
    cairo_identity_matrix(cr_);
    std::shared_ptr<cairo_path_t> devicePath(cairo_copy_path(cr_), cairo_path_destroy);
    cairo_restore(cr_);
    cairo_set_fill_rule(cr_, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_clip(cr_);
    // Being part of the state, the record disappears in restoreGState together with Cairo's own
    // clip.
    state().clips.push_back({devicePath, evenOdd});
}

void CGContext::clip(const CGRect& r) {
    // Clipping to a rectangle leaves a path under construction alone.
    std::shared_ptr<cairo_path_t> pending(cairo_copy_path(cr_), cairo_path_destroy);
    cairo_new_path(cr_);
    addRect(r);
    clip();
    // cairo_clip has emptied the path by now, so only the earlier one is put back.
    cairo_append_path(cr_, pending.get());
}

// The box is in user space, so it depends on the current matrix as well as on the clip.
CGRect CGContext::clipBoundingBox() const {
    double x0, y0, x1, y1;
    cairo_clip_extents(cr_, &x0, &y0, &x1, &y1);
    return {x0, y0, x1 - x0, y1 - y0};
}

// MARK: Painting

void CGContext::fill(const CGRect& r) {
    // Unlike clipping to a rectangle, this discards a path under construction.
    cairo_new_path(cr_);
    addRect(r);
    fillPath();
}

void CGContext::stroke(const CGRect& r) {
    cairo_new_path(cr_);
    addRect(r);
    strokePath();
}

// Goes around drawElement, so alpha, blend mode and shadow have no effect; the clip still applies.
// The save and restore keep the clearing operator from reaching later drawing.
void CGContext::clear(const CGRect& r) {
    cairo_save(cr_);
    cairo_new_path(cr_);
    addRect(r);
    cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
    cairo_fill(cr_);
    cairo_restore(cr_);
}

void CGContext::drawLinearGradient(const CGGradient& g, CGPoint start, CGPoint end, CGGradientDrawingOptions options) {
    // Equal points would also make len zero in the divisions below.
    if (start == end || g.stops().empty()) return;
    const bool before = hasOption(options, CGGradientDrawingOptions::drawsBeforeStartLocation);
    const bool after = hasOption(options, CGGradientDrawingOptions::drawsAfterEndLocation);
    drawElement([&](cairo_t* cr) {
        cairo_pattern_t* p = cairo_pattern_create_linear(start.x, start.y, end.x, end.y);
        // Between the axis ends and the outer stops the end colours hold; Cairo left alone would fade them out
        // to nothing there.
        const CGGradient::Stop& first = g.stops().front();
        const CGGradient::Stop& last = g.stops().back();
        if (first.location > 0)
            cairo_pattern_add_color_stop_rgba(p, 0, first.color.red, first.color.green, first.color.blue,
                                              first.color.alpha);
        for (const CGGradient::Stop& s : g.stops())
            cairo_pattern_add_color_stop_rgba(p, s.location, s.color.red, s.color.green, s.color.blue, s.color.alpha);
        if (last.location < 1)
            cairo_pattern_add_color_stop_rgba(p, 1, last.color.red, last.color.green, last.color.blue, last.color.alpha);
        // Padding extends the end colours both ways; without it, everything off the axis span
        // stays transparent.
        cairo_pattern_set_extend(p, before || after ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
        if (before != after) {
            // Only one end extends: keep the half-plane beyond the start line (after) or before the end line.
            const double dx = end.x - start.x, dy = end.y - start.y, len = std::hypot(dx, dy);
            const double ux = dx / len, uy = dy / len, big = 1e6;
            const CGPoint edge = after ? start : end;
            const double dir = after ? 1 : -1;
            // The quad stands in for a half-plane, with big in place of infinity. For a start of
            // (0, 0), an end of (10, 0) and only `after` set, its corners are (0, 1e6), (0, -1e6),
            // (1e6, -1e6) and (1e6, 1e6), which keeps x >= 0. With only `before`, dir is -1 and it
            // keeps x <= 10.
            cairo_move_to(cr, edge.x - uy * big, edge.y + ux * big);
            cairo_line_to(cr, edge.x + uy * big, edge.y - ux * big);
            cairo_line_to(cr, edge.x + uy * big + dir * ux * big, edge.y - ux * big + dir * uy * big);
            cairo_line_to(cr, edge.x - uy * big + dir * ux * big, edge.y + ux * big + dir * uy * big);
            cairo_close_path(cr);
            cairo_clip(cr);
        }
        cairo_set_source(cr, p);
        cairo_paint(cr);
        cairo_pattern_destroy(p);
    });
}

void CGContext::draw(const CGImage& image, const CGRect& rect, bool byTiling) {
    const CGRect r = rect.standardized();
    if (r.width() <= 0 || r.height() <= 0 || image.width() == 0 || image.height() == 0) return;
    drawElement([&](cairo_t* cr) {
        cairo_pattern_t* p = cairo_pattern_create_for_surface(image.surface());
        cairo_matrix_t m;
        // A pattern matrix maps user space to image pixels, the reverse of placing the image. For
        // an image 200 pixels wide in a rectangle at x 10 with width 100, user x 60 gives (60 -
        // 10) * 2 = 100, the middle column.
        cairo_matrix_init_scale(&m, image.width() / r.width(), image.height() / r.height());
        cairo_matrix_translate(&m, -r.origin.x, -r.origin.y);
        cairo_pattern_set_matrix(p, &m);
        cairo_set_source(cr, p);
        if (byTiling) {
            cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
            // Tiling covers the whole clip; the rectangle only sets the size and position of one
            // tile.
            cairo_paint(cr);
        } else {
            cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);  // crisp edges at the rectangle's border
            cairo_rectangle(cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
            cairo_fill(cr);
        }
        cairo_pattern_destroy(p);
    });
}

// MARK: Compositing

CGContext::PixelRect CGContext::deviceClipRegion() const {
    double x0, y0, x1, y1;
    cairo_save(cr_);
    cairo_identity_matrix(cr_);
    cairo_clip_extents(cr_, &x0, &y0, &x1, &y1);
    cairo_restore(cr_);
    // Rounds outward so partly covered pixels are kept: extents from 10.2 to 20.5 become 10 to 21.
    // Clips that miss the region end up with zero width or height.
    const int ix0 = std::max(region_.x, int(std::floor(x0))), iy0 = std::max(region_.y, int(std::floor(y0)));
    const int ix1 = std::min(region_.x + region_.w, int(std::ceil(x1)));
    const int iy1 = std::min(region_.y + region_.h, int(std::ceil(y1)));
    return {ix0, iy0, std::max(0, ix1 - ix0), std::max(0, iy1 - iy0)};
}

// The caller must release both the returned context and the surface. An empty region still gets a
// surface of one pixel.
cairo_t* CGContext::makeScratch(const PixelRect& r, cairo_surface_t** surface) const {
    *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, r.w), std::max(1, r.h));
    // Keeps the target's device coordinates valid on the smaller surface: with r.x at 100, device
    // x 100 falls in column 0.
    cairo_surface_set_device_offset(*surface, -r.x, -r.y);
    cairo_t* cr = cairo_create(*surface);
    // The recorded clips are in device space, so they are replayed while the matrix is still the
    // identity; the drawing matrix is copied in only afterwards.
    for (const Clip& c : state().clips) {
        cairo_append_path(cr, c.devicePath.get());
        cairo_set_fill_rule(cr, c.evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        cairo_clip(cr);
    }
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    cairo_set_matrix(cr, &m);
    return cr;
}

void CGContext::drawElement(const std::function<void(cairo_t*)>& paint) {
    const GState& g = state();
    // Plain state needs no intermediate picture. The save and restore undo whatever clip, source
    // or fill rule the closure sets.
    if (!hasShadow() && g.alpha >= 1 && g.blend == CGBlendMode::normal) {
        cairo_save(cr_);
        paint(cr_);
        cairo_restore(cr_);
        return;
    }
    PixelRect r = deviceClipRegion();
    if (r.w == 0 || r.h == 0) return;
    if (hasShadow()) {
        // Room for the blurred, offset shadow of what the clip lets through.
        const int margin = int(std::ceil(3 * g.shadowBlur * baseScale_ / 2 + 2 +
                                         std::max(std::abs(g.shadowOffset.width), std::abs(g.shadowOffset.height)) *
                                             baseScale_));
        // With blur 4, base scale 2 and offset (0, 3), the margin is 12 + 2 + 6 = 20 pixels on
        // each side.
        r = {r.x - margin, r.y - margin, r.w + 2 * margin, r.h + 2 * margin};
    }
    cairo_surface_t* picture;
    cairo_t* cr = makeScratch(r, &picture);
    paint(cr);
    cairo_destroy(cr);
    composite(picture);
    cairo_surface_destroy(picture);
}

void CGContext::composite(cairo_surface_t* picture) {
    const GState& g = state();
    cairo_save(cr_);
    // The picture carries its own device offset, so under the identity matrix drawing it at (0, 0)
    // puts it back where it came from.
    cairo_identity_matrix(cr_);
    cairo_new_path(cr_);
    cairo_set_operator(cr_, cairoOperator(g.blend));
    if (hasShadow()) {
        const CGColor& c = *g.shadowColor;
        // The shadow goes down before the picture so that it lies beneath it. Its offset is scaled
        // by baseScale_ alone, so rotating or scaling the context does not move it. Its opacity is
        // multiplied by the state's alpha: a third at alpha 0.5 gives a sixth.
        cairo_surface_t* mask = CGShadowBlurAlpha(picture, g.shadowBlur * baseScale_ / 2);
        cairo_set_source_rgba(cr_, c.red, c.green, c.blue, c.alpha * g.alpha);
        cairo_mask_surface(cr_, mask, g.shadowOffset.width * baseScale_, g.shadowOffset.height * baseScale_);
        cairo_surface_destroy(mask);
    }
    cairo_set_source_surface(cr_, picture, 0, 0);
    cairo_paint_with_alpha(cr_, g.alpha);
    cairo_restore(cr_);
}

void CGContext::beginTransparencyLayer() {
    const PixelRect r = deviceClipRegion();
    cairo_surface_t* surface;
    cairo_t* cr = makeScratch(r, &surface);
    // Comes after makeScratch, which reads the outer matrix and clips through cr_ and state().
    layers_.push_back({cr_, region_, stack_, surface});
    cr_ = cr;
    region_ = r;
    // Inside the layer, drawing starts from the default alpha, blend mode and shadow.
    GState inner = state();
    // Alpha, blend mode and shadow wait in the saved outer state and are applied once to the
    // finished layer, not to each element. The recorded clips stay in the inner state for scratch
    // surfaces made inside the layer.
    inner.alpha = 1;
    inner.blend = CGBlendMode::normal;
    inner.shadowColor.reset();
    stack_.assign(layers_.back().outerStack.begin(), layers_.back().outerStack.end());
    stack_.push_back(inner);
}

void CGContext::endTransparencyLayer() {
    if (layers_.empty()) return;
    Layer layer = std::move(layers_.back());
    layers_.pop_back();
    cairo_destroy(cr_);
    cr_ = layer.outerCairo;
    region_ = layer.outerRegion;
    // The outer state has to be back before composite, which reads alpha, blend mode and shadow
    // from it. States saved inside the layer and not restored are dropped here.
    stack_ = std::move(layer.outerStack);
    composite(layer.surface);
    cairo_surface_destroy(layer.surface);
}
