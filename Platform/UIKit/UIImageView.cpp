/*
 * Draws one image at the rectangle that imageRect works out from the image size, the bounds and
 * the content mode. Both constructors switch interaction off, and replacing the image asks for a
 * redraw.
 */
#include "UIImageView.h"

#include <algorithm>

UIImageView::UIImageView(const CGRect& frame) : UIView(frame) { setUserInteractionEnabled(false); }

UIImageView::UIImageView(std::shared_ptr<UIImage> image)
    : UIView(image ? CGRect(CGPoint{}, image->size()) : CGRect::zero()), image_(std::move(image)) {
    setUserInteractionEnabled(false);
}

void UIImageView::setImage(std::shared_ptr<UIImage> image) {
    image_ = std::move(image);
    setNeedsDisplay();
}

// Without an image there is no preferred size, which differs from a size of zero.
CGSize UIImageView::intrinsicContentSize() const {
    return image_ ? image_->size() : CGSize{noIntrinsicMetric, noIntrinsicMetric};
}

void UIImageView::draw(const CGRect&) {
    if (image_) image_->draw(imageRect(image_->size(), bounds(), contentMode()));
}

CGRect UIImageView::imageRect(CGSize size, const CGRect& b, UIViewContentMode mode) {
    using M = UIViewContentMode;
    CGFloat w = size.width, h = size.height;
    switch (mode) {
        case M::scaleToFill:
        case M::redraw: return b;
        case M::scaleAspectFit:
        case M::scaleAspectFill: {
            // An image without area has no aspect ratio, and dividing by its sides would fail.
            if (w <= 0 || h <= 0) return b;
            const CGFloat sx = b.width() / w, sy = b.height() / h;
            // A 100x50 image in 200x200 bounds gives factors 2 and 4. Fit takes 2: 200x100,
            // starting 50 down. Fill takes 4: 400x200, starting 100 left of the bounds.
            const CGFloat s = mode == M::scaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
            w *= s;
            h *= s;
            return {b.midX() - w / 2, b.midY() - h / 2, w, h};
        }
        default: break;
    }
    // Unscaled, placed by the mode's edge or centre.
    CGFloat x = b.midX() - w / 2, y = b.midY() - h / 2;
    // An axis the mode doesn't name stays centred, so left changes only x and topLeft both.
    if (mode == M::left || mode == M::topLeft || mode == M::bottomLeft) x = b.minX();
    if (mode == M::right || mode == M::topRight || mode == M::bottomRight) x = b.maxX() - w;
    if (mode == M::top || mode == M::topLeft || mode == M::topRight) y = b.minY();
    if (mode == M::bottom || mode == M::bottomLeft || mode == M::bottomRight) y = b.maxY() - h;
    return {x, y, w, h};
}
