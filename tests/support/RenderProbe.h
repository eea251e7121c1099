#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "CGContext.h"
#include "UIGraphicsImageRenderer.h"
#include "UIView.h"

// Off-screen renders for drawing tests: draw a scene into an image, then probe pixels (in image pixels).
namespace RenderProbe {

inline std::shared_ptr<UIImage> render(CGSize size, CGFloat scale, const std::function<void(CGContext&)>& draw) {
    return UIGraphicsImageRenderer(size, scale).image(draw);
}

inline std::shared_ptr<UIImage> render(UIView& view, CGFloat scale = 1) {
    return UIGraphicsImageRenderer(view.bounds().size, scale).image([&](CGContext& c) { view.render(c); });
}

inline CGColor pixel(const UIImage& image, int x, int y) { return image.cgImage()->pixel(x, y); }

// Pixels of a rectangle whose three components sum above `brightness`: light text on the screens' dark grounds.
inline int brightPixels(const CGImage& image, int x0, int y0, int width, int height, double brightness = 1.5) {
    int bright = 0;
    for (int y = y0; y < y0 + height; ++y)
        for (int x = x0; x < x0 + width; ++x) {
            const CGColor p = image.pixel(x, y);
            if (p.red + p.green + p.blue > brightness) ++bright;
        }
    return bright;
}

// Component-wise comparison with a tolerance, quick enough for every pixel of a picture.
inline bool similar(const CGColor& got, const CGColor& want, double tolerance = 0.02) {
    auto close = [&](double a, double b) { return std::abs(a - b) <= tolerance; };
    // Colour channels of an almost clear pixel are meaningless; compare alpha only.
    const bool colourMatters = want.alpha > 0.05 || got.alpha > 0.05;
    return close(got.alpha, want.alpha) &&
           (!colourMatters || (close(got.red, want.red) && close(got.green, want.green) && close(got.blue, want.blue)));
}

// Component-wise comparison with a tolerance; prints both colours when they differ.
inline ::testing::AssertionResult near(const CGColor& got, const CGColor& want, double tolerance = 0.02) {
    if (similar(got, want, tolerance)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got.red << ", " << got.green << ", " << got.blue << ", "
                                         << got.alpha << ") want (" << want.red << ", " << want.green << ", "
                                         << want.blue << ", " << want.alpha << ")";
}

// Pixels of a rectangle near a colour.
inline int pixelsNear(const CGImage& image, int x0, int y0, int width, int height, const CGColor& colour,
                      double tolerance) {
    int count = 0;
    for (int y = y0; y < y0 + height; ++y)
        for (int x = x0; x < x0 + width; ++x)
            if (similar(image.pixel(x, y), colour, tolerance)) ++count;
    return count;
}

// Pixels that differ between two pictures inside a rectangle.
inline int changedPixels(const CGImage& a, const CGImage& b, int x0, int y0, int width, int height) {
    int changed = 0;
    for (int y = y0; y < y0 + height; ++y)
        for (int x = x0; x < x0 + width; ++x)
            if (!similar(a.pixel(x, y), b.pixel(x, y))) ++changed;
    return changed;
}

// Whether a window shows screens: their many colours, not an empty window's ground.
inline bool showsScreens(const CGImage& picture) {
    std::set<uint32_t> colours;
    for (int y = 0; y < picture.height(); y += 16)
        for (int x = 0; x < picture.width(); x += 16) {
            const CGColor p = picture.pixel(x, y);
            colours.insert(uint32_t(p.red * 255) << 16 | uint32_t(p.green * 255) << 8 | uint32_t(p.blue * 255));
        }
    return colours.size() > 20;
}

// Whether two pictures hold the same pixels.
inline bool samePixels(const CGImage& a, const CGImage& b) {
    if (a.width() != b.width() || a.height() != b.height()) return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const CGColor p = a.pixel(x, y), q = b.pixel(x, y);
            if (p.red != q.red || p.green != q.green || p.blue != q.blue || p.alpha != q.alpha) return false;
        }
    return true;
}

inline void writePNG(const UIImage& image, const std::string& path) {
    const auto bytes = image.pngData();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace RenderProbe
