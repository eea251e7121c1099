#pragma once

#include <functional>
#include <memory>

#include "CGContext.h"
#include "UIImage.h"

// Renders drawing code into a transparent image of `size` points at `scale` pixels per point. While the actions
// run, their context is the current one, so UIKit drawing (paths, colours, text, views) lands in the image.
class UIGraphicsImageRenderer {
public:
    explicit UIGraphicsImageRenderer(CGSize size, CGFloat scale = 1) : size_(size), scale_(scale) {}

    std::shared_ptr<UIImage> image(const std::function<void(CGContext&)>& actions) const;
    std::vector<uint8_t> pngData(const std::function<void(CGContext&)>& actions) const {
        return image(actions)->pngData();
    }

private:
    CGSize size_;
    CGFloat scale_;
};
