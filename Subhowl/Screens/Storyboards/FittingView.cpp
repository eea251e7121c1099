#include "FittingView.h"

#include <algorithm>

FittingView::FittingView(const CGRect& frame, std::shared_ptr<UIView> content)
    : UIView(frame), content_(std::move(content)) {
    addSubview(content_);
}

void FittingView::layoutSubviews() {
    const CGSize natural = content_->bounds().size;
    const CGRect b = bounds();
    if (natural.width <= 0 || natural.height <= 0) return;
    const CGFloat scale = std::min({1.0, b.width() / natural.width, b.height() / natural.height});
    content_->setTransform(CGAffineTransform::identity().scaledBy(scale, scale));
    content_->setCenter({b.midX(), b.midY()});
}
