#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CGImage.h"

// A bitmap with a scale (pixels per point). Named images come from one resource folder, decoded once and cached.
class UIImage {
public:
    UIImage(std::shared_ptr<CGImage> image, CGFloat scale = 1);

    // The image "name" or "name.png" in the resource folder; nullptr when there is none or it is no PNG.
    static std::shared_ptr<UIImage> named(const std::string& name);
    static std::shared_ptr<UIImage> contentsOfFile(const std::string& path);
    static std::shared_ptr<UIImage> fromPNGData(const std::vector<uint8_t>& data, CGFloat scale = 1);

    // Where named images are looked up. The app's bundle will set this from its resource folder; setting it
    // empties the cache.
    static void setResourceFolder(const std::string& path);
    static std::string resourceFolder();

    // Size in points.
    CGSize size() const;
    CGFloat scale() const { return scale_; }
    const std::shared_ptr<CGImage>& cgImage() const { return image_; }
    std::vector<uint8_t> pngData() const { return image_->pngData(); }

    // Draw into the current context, upright; without a context nothing happens.
    void draw(const CGRect& rect) const;
    void draw(CGPoint at) const;
    // Tiles of the image's size, starting at the rectangle's origin, filling the rectangle.
    void drawAsPattern(const CGRect& rect) const;

private:
    std::shared_ptr<CGImage> image_;
    CGFloat scale_;
};
