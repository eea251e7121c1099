#pragma once

#include <vector>

#include "CGAffineTransform.h"
#include "CGColor.h"
#include "UIColor.h"
#include "UIView.h"

struct _cairo_surface;

// A window's picture kept between paints, so that a view asking for display costs only its own rectangle: the
// tree is drawn again over the union of the rectangles of the visible views that need display, and only that
// part changes. Anything that cannot be bounded that way (a layout pending, a view moved, shown, hidden,
// restyled, added or removed since the last paint, an animation in flight, a new size, or invalidate())
// repaints the whole picture.
class UIWindowCanvas {
public:
    // A rectangle of the picture in pixels.
    struct PixelRect {
        int x = 0, y = 0, width = 0, height = 0;
        bool operator==(const PixelRect&) const = default;
    };

    UIWindowCanvas() = default;
    ~UIWindowCanvas();
    UIWindowCanvas(const UIWindowCanvas&) = delete;
    UIWindowCanvas& operator=(const UIWindowCanvas&) = delete;

    // The next paint draws the whole picture (the screen lost it, or its owner asks).
    void invalidate() { whole_ = true; }
    // Brings the picture of `root` at width × height pixels up to date; returns the rectangles that changed,
    // none when nothing did.
    std::vector<PixelRect> paint(UIView& root, int width, int height);
    // The picture (ARGB, premultiplied), nullptr before the first paint.
    _cairo_surface* image() const { return image_; }

private:
    // What painting shows of one view besides its own drawing, in painting order: when any of it changes, pixels
    // outside the views that ask for display change too.
    struct Appearance {
        const UIView* view = nullptr;
        bool visible = false;
        CGAffineTransform toWindow;
        CGRect bounds;
        CGFloat alpha = 0;
        std::optional<UIColor> background;
        bool clips = false;
        CGFloat borderWidth = 0;
        std::optional<CGColor> borderColor;
        CGFloat cornerRadius = 0;
        UIViewContentMode contentMode = UIViewContentMode::scaleToFill;
        size_t subviews = 0;
        bool operator==(const Appearance&) const = default;
    };
    struct Survey {
        std::vector<Appearance> shown;
        std::vector<CGRect> asking;  // window rectangles of the visible views that need display
        bool layoutPending = false;
    };

    static void survey(const UIView& view, const CGAffineTransform& toWindow, Survey& into);
    static bool layoutPending(const UIView& view);
    void paintWhole(UIView& root);
    void paintPart(UIView& root, const PixelRect& part);

    _cairo_surface* image_ = nullptr;
    int width_ = 0, height_ = 0;
    bool whole_ = true;
    std::vector<Appearance> lastShown_;
};
