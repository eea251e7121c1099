#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CGColor.h"

struct _cairo_surface;

// A bitmap in premultiplied ARGB (Cairo's image format). Immutable once made.
class CGImage {
public:
    // Takes ownership of an image surface.
    explicit CGImage(_cairo_surface* surface);
    ~CGImage();
    CGImage(const CGImage&) = delete;
    CGImage& operator=(const CGImage&) = delete;

    // Decodes PNG bytes or a PNG file; nullptr when they are not a readable PNG.
    static std::shared_ptr<CGImage> fromPNGData(const std::vector<uint8_t>& data);
    static std::shared_ptr<CGImage> fromPNGFile(const std::string& path);

    int width() const;
    int height() const;
    _cairo_surface* surface() const { return surface_; }

    std::vector<uint8_t> pngData() const;
    // The pixel at (x, y), not premultiplied; transparent black outside the image.
    CGColor pixel(int x, int y) const;

private:
    _cairo_surface* surface_;
};
