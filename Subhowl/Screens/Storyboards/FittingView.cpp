/*
 * Fits one content view into the ground on each layout pass: first a scale, then a centre, both
 * set on the content while its bounds keep the natural size they are worked out from. Repeated
 * passes therefore do not add up.
 */
#include "FittingView.h"

#include <algorithm>

FittingView::FittingView(const CGRect& frame, std::shared_ptr<UIView> content)
    : UIView(frame), content_(std::move(content)) {
    addSubview(content_);
}

CGRect FittingView::shownArea() const {
    const CGRect whole = content_->bounds();
    CGRect shown = CGRect::null();
    // Hidden subviews count too, so showing one later does not shift the content.
    for (const auto& sub : content_->subviews()) shown = shown.unionWith(sub->frame());
    shown = shown.intersection(whole);
    return shown.isEmpty() ? whole : shown;
}

void FittingView::layoutSubviews() {
    const CGSize natural = content_->bounds().size;
    const CGRect b = bounds();
    // Both lengths are divisors below.
    if (natural.width <= 0 || natural.height <= 0) return;
    const CGRect safe = UIEdgeInsetsInsetRect(b, safeAreaInsets());
    const CGRect shown = shownArea();
    CGFloat scale = std::min({1.0, b.width() / natural.width, b.height() / natural.height});
    if (!safe.isEmpty()) scale = std::min({scale, safe.width() / shown.width(), safe.height() / shown.height()});
    // Centred in the ground, then brought along each axis just inside the safe area (its top and left edges
    // first, should rounding leave no room): with no insets, the centre already is.
    const auto within = [scale](CGFloat centre, CGFloat low, CGFloat high, CGFloat shownLow, CGFloat shownHigh,
                                CGFloat naturalLength) {
        // The centre that puts the shown part's near edge on `low`. With 0 to 240 shown of 260
        // points, in a ground 182 high that is safe from 20 down, the scale is 162 / 240 = 0.675
        // and this gives 20 + 0.675 * 130 = 107.75, so the centre moves there from 91.
        const CGFloat lowest = low - scale * (shownLow - naturalLength / 2);
        const CGFloat highest = high - scale * (shownHigh - naturalLength / 2);
        return std::max(lowest, std::min(centre, highest));
    };
    CGPoint centre{b.midX(), b.midY()};
    if (!safe.isEmpty()) {
        centre.x = within(centre.x, safe.minX(), safe.maxX(), shown.minX(), shown.maxX(), natural.width);
        centre.y = within(centre.y, safe.minY(), safe.maxY(), shown.minY(), shown.maxY(), natural.height);
    }
    content_->setTransform(CGAffineTransform::identity().scaledBy(scale, scale));
    content_->setCenter(centre);
}
