#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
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

// Component-wise comparison with a tolerance; prints both colours when they differ.
inline ::testing::AssertionResult near(const CGColor& got, const CGColor& want, double tolerance = 0.02) {
    auto close = [&](double a, double b) { return std::abs(a - b) <= tolerance; };
    // Colour channels of an almost clear pixel are meaningless; compare alpha only.
    const bool colourMatters = want.alpha > 0.05 || got.alpha > 0.05;
    if (close(got.alpha, want.alpha) &&
        (!colourMatters || (close(got.red, want.red) && close(got.green, want.green) && close(got.blue, want.blue))))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got.red << ", " << got.green << ", " << got.blue << ", "
                                         << got.alpha << ") want (" << want.red << ", " << want.green << ", "
                                         << want.blue << ", " << want.alpha << ")";
}

inline void writePNG(const UIImage& image, const std::string& path) {
    const auto bytes = image.pngData();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace RenderProbe
