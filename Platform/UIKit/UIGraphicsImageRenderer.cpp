/*
 * Runs drawing actions against a fresh cairo bitmap and returns it as an image.
 */
#include "UIGraphicsImageRenderer.h"

#include <cairo.h>

#include <cmath>

#include "UIGraphics.h"

std::shared_ptr<UIImage> UIGraphicsImageRenderer::image(const std::function<void(CGContext&)>& actions) const {
    // Rounds up to keep partial pixels: 10.5 points at scale 1 make 11. An empty size still gives
    // one pixel.
    const int w = std::max(1, int(std::ceil(size_.width * scale_)));
    const int h = std::max(1, int(std::ceil(size_.height * scale_)));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    {
        // The inner block ends both objects before the surface is flushed and wrapped.
        CGContext context(surface, w, h, scale_);
        UIGraphicsContextScope current(context);
        actions(context);
    }
    cairo_surface_flush(surface);
    return std::make_shared<UIImage>(std::make_shared<CGImage>(surface), scale_);
}
