#pragma once

#include <memory>

#include "UIView.h"

// A panel's ground that keeps its content (laid out at one size) whole and centred at any size: smaller panels,
// as on the phone, show it scaled down; larger ones leave it at its own size. What the content shows (its
// subviews) also keeps clear of the ground's safe-area insets (the app's silence banner over the panels): moved
// as little as that takes, and scaled down only when it cannot fit otherwise.
class FittingView : public UIView {
public:
    FittingView(const CGRect& frame, std::shared_ptr<UIView> content);

    const std::shared_ptr<UIView>& content() const { return content_; }
    void layoutSubviews() override;

private:
    // The part of the content its subviews cover, in its own points; all of it when it has none.
    CGRect shownArea() const;

    std::shared_ptr<UIView> content_;
};
