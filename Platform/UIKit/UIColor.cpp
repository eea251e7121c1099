/*
 * Applies colours to the current graphics context and reads their components back, refusing the
 * read for pattern colours.
 */
#include "UIColor.h"

#include "UIGraphics.h"

void UIColor::setFill() const {
    if (CGContext* ctx = UIGraphicsGetCurrentContext()) ctx->setFillColor(c_);
}

void UIColor::setStroke() const {
    if (CGContext* ctx = UIGraphicsGetCurrentContext()) ctx->setStrokeColor(c_);
}

void UIColor::set() const {
    setFill();
    setStroke();
}

// The image is ignored; the flag is what sets this colour apart from plain clear.
UIColor UIColor::patternImage(const UIImage&) {
    UIColor c = clear();
    c.pattern_ = true;
    return c;
}

bool UIColor::getRed(CGFloat* red, CGFloat* green, CGFloat* blue, CGFloat* alpha) const {
    if (pattern_) return false;
    if (red) *red = c_.red;
    if (green) *green = c_.green;
    if (blue) *blue = c_.blue;
    if (alpha) *alpha = c_.alpha;
    return true;
}

bool UIColor::getWhite(CGFloat* white, CGFloat* alpha) const {
    if (pattern_) return false;
    // Weighted brightness: the weights add up to 1, so a grey keeps its value, while pure green
    // gives 0.587.
    if (white) *white = 0.299 * c_.red + 0.587 * c_.green + 0.114 * c_.blue;
    if (alpha) *alpha = c_.alpha;
    return true;
}
