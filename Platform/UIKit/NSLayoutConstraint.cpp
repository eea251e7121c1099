#include "NSLayoutConstraint.h"

#include "UIView.h"

void NSLayoutConstraint::setConstant(CGFloat constant) {
    constant_ = constant;
    if (active_) relayout();
}

void NSLayoutConstraint::setActive(bool active) {
    if (active == active_) return;
    auto view = item_.lock();
    active_ = active;
    if (!view) return;
    if (active)
        view->addConstraint(shared_from_this());
    else
        view->removeConstraint(shared_from_this());
    relayout();
}

void NSLayoutConstraint::relayout() const {
    if (auto view = item_.lock()) {
        view->setNeedsLayout();
        if (auto parent = view->superview()) parent->setNeedsLayout();
    }
}
