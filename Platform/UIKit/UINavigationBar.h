#pragma once

#include <memory>

#include "UIView.h"

class UIButton;
class UILabel;
class UINavigationItem;

// The bar on top of a navigation controller: the top controller's title in the middle and its right item as a
// button. It follows every change of the item it shows.
class UINavigationBar : public UIView {
public:
    static constexpr CGFloat height = 44;

    explicit UINavigationBar(const CGRect& frame = CGRect::zero());

    std::shared_ptr<UINavigationItem> item() const { return item_.lock(); }
    void setItem(const std::shared_ptr<UINavigationItem>& item);

    const std::shared_ptr<UILabel>& titleLabel() const { return titleLabel_; }
    // The button standing for the right item, or nullptr while there is none.
    const std::shared_ptr<UIButton>& rightButton() const { return rightButton_; }

    void layoutSubviews() override;
    void draw(const CGRect& rect) override;

private:
    void refresh();

    std::weak_ptr<UINavigationItem> item_;
    std::shared_ptr<UILabel> titleLabel_;
    std::shared_ptr<UIButton> rightButton_;
};
