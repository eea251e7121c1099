#include "UIWindowCanvas.h"

#include <cairo.h>

#include <cmath>

#include "CGContext.h"

namespace {
// Drawing just outside a changed rectangle can still reach into it through a blurred, offset shadow, and a
// shadowed group is blurred only from what of it the picture holds. Each part is drawn with this many pixels more
// on every side and only its inside kept, so that it matches a whole paint (the drawing kits' widest shadow
// reaches about 20 pixels).
constexpr int kShadowReach = 32;
// Past this many separate rectangles, or this share of the picture, one whole paint costs less.
constexpr int kMostParts = 12;
constexpr double kMostShare = 0.5;

UIWindowCanvas::PixelRect pixelsCovering(const CGRect& r) {
    const int x0 = int(std::floor(r.minX())), y0 = int(std::floor(r.minY()));
    const int x1 = int(std::ceil(r.maxX())), y1 = int(std::ceil(r.maxY()));
    return {x0, y0, x1 - x0, y1 - y0};
}
}  // namespace

UIWindowCanvas::~UIWindowCanvas() {
    if (image_) cairo_surface_destroy(image_);
}

bool UIWindowCanvas::layoutPending(const UIView& view) {
    if (view.needsLayout()) return true;
    for (const auto& sub : view.subviews())
        if (layoutPending(*sub)) return true;
    return false;
}

void UIWindowCanvas::survey(const UIView& view, const CGAffineTransform& toWindow, Survey& into) {
    const CGFloat alpha = view.presentationAlpha();
    if (view.isHidden() || alpha <= 0) {
        // Nothing of a hidden tree shows, whatever changes in it; only its layout may reach out of it.
        Appearance hidden;
        hidden.view = &view;
        into.shown.push_back(hidden);
        into.layoutPending = into.layoutPending || layoutPending(view);
        return;
    }
    const CALayer& layer = view.layer();
    into.shown.push_back({&view, true, toWindow, view.bounds(), alpha, view.backgroundColor(), view.clipsToBounds(),
                          layer.borderWidth(), layer.borderColor(), layer.cornerRadius(), view.contentMode(),
                          view.subviews().size()});
    into.layoutPending = into.layoutPending || view.needsLayout();
    if (view.needsDisplay()) into.asking.push_back(toWindow.apply(view.bounds()));
    // As painting places a subview: its bounds' centre at its centre, through its transform.
    for (const auto& sub : view.subviews()) {
        const CGRect b = sub->bounds();
        const CGPoint c = sub->presentationCenter();
        const CGAffineTransform subToWindow = sub->presentationTransform()
                                                  .translatedBy(-b.midX(), -b.midY())
                                                  .concatenating(CGAffineTransform::makeTranslation(c.x, c.y))
                                                  .concatenating(toWindow);
        survey(*sub, subToWindow, into);
    }
}

std::vector<UIWindowCanvas::PixelRect> UIWindowCanvas::paint(UIView& root, int width, int height) {
    if (width <= 0 || height <= 0) return {};
    if (width != width_ || height != height_ || !image_) {
        if (image_) cairo_surface_destroy(image_);
        image_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        width_ = width;
        height_ = height;
        whole_ = true;
    }
    const CGAffineTransform rootToWindow =
        CGAffineTransform::makeTranslation(-root.bounds().minX(), -root.bounds().minY());
    Survey now;
    survey(root, rootToWindow, now);
    const PixelRect all{0, 0, width, height};
    bool whole = whole_ || now.layoutPending || now.shown != lastShown_;

    cairo_region_t* changed = cairo_region_create();
    for (const CGRect& r : now.asking) {
        const PixelRect p = pixelsCovering(r);
        const cairo_rectangle_int_t rect{p.x, p.y, p.width, p.height};
        cairo_region_union_rectangle(changed, &rect);
    }
    const cairo_rectangle_int_t picture{0, 0, width, height};
    cairo_region_intersect_rectangle(changed, &picture);
    const int parts = cairo_region_num_rectangles(changed);
    double area = 0;
    std::vector<PixelRect> out;
    for (int i = 0; i < parts; ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(changed, i, &r);
        area += double(r.width) * r.height;
        out.push_back({r.x, r.y, r.width, r.height});
    }
    cairo_region_destroy(changed);
    if (parts > kMostParts || area > kMostShare * width * height) whole = true;

    if (whole) {
        paintWhole(root);
        // Layout and drawing may have moved things: remember the tree as painted.
        Survey painted;
        survey(root, rootToWindow, painted);
        lastShown_ = std::move(painted.shown);
        whole_ = false;
        return {all};
    }
    if (out.empty()) {
        // Only views wholly off the picture asked: painting clears their requests without drawing them.
        if (!now.asking.empty()) paintPart(root, {0, 0, 0, 0});
        return {};
    }
    for (const PixelRect& part : out) paintPart(root, part);
    cairo_surface_mark_dirty(image_);
    return out;
}

void UIWindowCanvas::paintWhole(UIView& root) {
    cairo_surface_flush(image_);
    {
        cairo_t* cr = cairo_create(image_);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_destroy(cr);
    }
    {
        CGContext context(image_, width_, height_, 1);
        root.render(context);
    }
    cairo_surface_flush(image_);
}

void UIWindowCanvas::paintPart(UIView& root, const PixelRect& part) {
    // The part and a margin drawn from scratch, as a whole paint draws them on a clear picture; the inside kept.
    const int x0 = std::max(0, part.x - kShadowReach), y0 = std::max(0, part.y - kShadowReach);
    const int x1 = std::min(width_, part.x + part.width + kShadowReach);
    const int y1 = std::min(height_, part.y + part.height + kShadowReach);
    const int w = std::max(1, x1 - x0), h = std::max(1, y1 - y0);
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    {
        CGContext context(scratch, w, h, 1);
        context.translateBy(-x0, -y0);
        root.render(context);
    }
    cairo_surface_flush(scratch);
    cairo_t* cr = cairo_create(image_);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_rectangle(cr, part.x, part.y, part.width, part.height);
    cairo_clip(cr);
    cairo_set_source_surface(cr, scratch, x0, y0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(scratch);
    cairo_surface_flush(image_);
}
