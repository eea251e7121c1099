/*
 * Lays out its arranged views one after another along an axis, with spacing between them. Setters
 * and changes to the list only mark the layout as stale; layoutSubviews computes the frames.
 */
#include "UIStackView.h"

#include <algorithm>

UIStackView::UIStackView(const CGRect& frame) : UIView(frame) {}

void UIStackView::setAxis(UILayoutConstraintAxis axis) { axis_ = axis; setNeedsLayout(); }
void UIStackView::setAlignment(Alignment alignment) { alignment_ = alignment; setNeedsLayout(); }
void UIStackView::setDistribution(Distribution distribution) { distribution_ = distribution; setNeedsLayout(); }
void UIStackView::setSpacing(CGFloat spacing) { spacing_ = spacing; setNeedsLayout(); }

void UIStackView::addArrangedSubview(const std::shared_ptr<UIView>& view) {
    if (!view || view.get() == this) return;
    // Adding a view again moves it to the end instead of listing it twice.
    std::erase(arranged_, view);
    arranged_.push_back(view);
    if (view->superview().get() != this) addSubview(view);
    setNeedsLayout();
}

// The view stays a subview and keeps its last frame; it just no longer takes part in the layout.
void UIStackView::removeArrangedSubview(const std::shared_ptr<UIView>& view) {
    std::erase(arranged_, view);
    setNeedsLayout();
}

// Without this, arranged_ would keep a removed view alive and go on reserving space for it.
void UIStackView::willRemoveSubview(const std::shared_ptr<UIView>& view) { removeArrangedSubview(view); }

void UIStackView::layoutSubviews() {
    if (arranged_.empty()) return;
    const bool vertical = axis_ == UILayoutConstraintAxis::vertical;
    const NSLayoutAttribute along = vertical ? NSLayoutAttribute::height : NSLayoutAttribute::width;
    const NSLayoutAttribute across = vertical ? NSLayoutAttribute::width : NSLayoutAttribute::height;
    const CGRect b = bounds();
    const CGFloat length = vertical ? b.height() : b.width();
    const CGFloat breadth = vertical ? b.width() : b.height();

    // What the constrained views leave is shared by the others.
    CGFloat fixed = spacing_ * CGFloat(arranged_.size() - 1);
    size_t shared = 0;
    // With length 300, spacing 10 and three views, one constrained to 80, fixed is 20 + 80 = 100
    // and the other two get 100 each.
    for (const auto& v : arranged_) {
        if (auto c = v->constrainedLength(along)) fixed += *c;
        else ++shared;
    }
    // When the constrained views and spacing already exceed the length, the others shrink to zero.
    const CGFloat share = shared ? std::max<CGFloat>(0, (length - fixed) / CGFloat(shared)) : 0;

    CGFloat position = 0;
    for (const auto& v : arranged_) {
        const CGFloat extent = v->constrainedLength(along).value_or(share);
        CGFloat cross = breadth;
        // A constraint across the axis wins over everything; otherwise a centred view uses its
        // intrinsic size, or its present size if it has none, and other alignments fill the
        // breadth.
        if (auto c = v->constrainedLength(across)) {
            cross = *c;
        } else if (alignment_ == Alignment::center) {
            const CGSize intrinsic = v->intrinsicContentSize();
            const CGFloat natural = vertical ? intrinsic.width : intrinsic.height;
            cross = natural != noIntrinsicMetric ? natural : (vertical ? v->bounds().width() : v->bounds().height());
        }
        // A centred view 120 across in a breadth of 200 starts at 40.
        const CGFloat offset = alignment_ == Alignment::center ? (breadth - cross) / 2 : 0;
        v->setFrame(vertical ? CGRect(b.minX() + offset, b.minY() + position, cross, extent)
                             : CGRect(b.minX() + position, b.minY() + offset, extent, cross));
        position += extent + spacing_;
    }
}
