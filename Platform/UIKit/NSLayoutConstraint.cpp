/*
 * Keeps a constraint's place in its view in step with its active flag, and marks the view and its
 * superview for layout when an active constraint changes.
 */
#include "NSLayoutConstraint.h"

#include "UIView.h"

void NSLayoutConstraint::setConstant(CGFloat constant) {
    constant_ = constant;
    if (active_) relayout();
}

void NSLayoutConstraint::setActive(bool active) {
    if (active == active_) return;
    // The view may hold the last reference, and lets go of it below.
    auto self = weak_from_this().lock();
    auto view = item_.lock();
    // Set before the view is called, so a nested call asking for the same state returns at once.
    active_ = active;
    if (!view || !self) return;
    if (active)
        view->addConstraint(self);
    else
        view->removeConstraint(self);
    relayout();
}

void NSLayoutConstraint::relayout() const {
    if (auto view = item_.lock()) {
        view->setNeedsLayout();
        if (auto parent = view->superview()) parent->setNeedsLayout();
    }
}
