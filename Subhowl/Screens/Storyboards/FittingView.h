#pragma once

#include <memory>

#include "UIView.h"

// A panel's ground that keeps its content (laid out at one size) whole and centred at any size: smaller panels,
// as on the phone, show it scaled down; larger ones leave it at its own size.
class FittingView : public UIView {
public:
    FittingView(const CGRect& frame, std::shared_ptr<UIView> content);

    const std::shared_ptr<UIView>& content() const { return content_; }
    void layoutSubviews() override;

private:
    std::shared_ptr<UIView> content_;
};
