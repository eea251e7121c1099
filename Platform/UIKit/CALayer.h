#pragma once

#include <optional>

#include "CGColor.h"

// The part of a view's layer the app sets: a border drawn inside the bounds above the content and subviews, and a
// corner radius that rounds the background and the border (and the clip, when the view clips to its bounds).
class CALayer {
public:
    CGFloat borderWidth() const { return borderWidth_; }
    void setBorderWidth(CGFloat w) { borderWidth_ = w < 0 ? 0 : w; }
    std::optional<CGColor> borderColor() const { return borderColor_; }
    void setBorderColor(std::optional<CGColor> c) { borderColor_ = c; }
    CGFloat cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(CGFloat r) { cornerRadius_ = r < 0 ? 0 : r; }

private:
    CGFloat borderWidth_ = 0;
    std::optional<CGColor> borderColor_ = CGColor{0, 0, 0, 1};
    CGFloat cornerRadius_ = 0;
};
