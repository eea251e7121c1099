/*
 * Shows a navigation item's title and right button, and follows the item through its change
 * callback. Each change runs refresh, which sets the title, builds the button anew and asks for
 * layout; layoutSubviews then places both. The bar holds the item weakly, so someone else must own
 * it.
 */
#include "UINavigationBar.h"

#include "UIBarButtonItem.h"
#include "UIBezierPath.h"
#include "UIButton.h"
#include "UIDarkStyle.h"
#include "UIFont.h"
#include "UILabel.h"
#include "UINavigationItem.h"

namespace {
constexpr UIColor barColor = UIDarkStyle::raised;
constexpr UIColor separatorColor = UIDarkStyle::separator;
constexpr UIColor tintColor = UIDarkStyle::tint;
constexpr CGFloat sideInset = 12;
}  // namespace

UINavigationBar::UINavigationBar(const CGRect& frame) : UIView(frame) {
    setBackgroundColor(barColor);
    titleLabel_ = std::make_shared<UILabel>();
    titleLabel_->setFont(UIFont::boldSystemFont(UIFont::labelFontSize));
    titleLabel_->setTextColor(UIDarkStyle::text);
    titleLabel_->setTextAlignment(NSTextAlignment::center);
    addSubview(titleLabel_);
}

void UINavigationBar::setItem(const std::shared_ptr<UINavigationItem>& item) {
    // The item left behind must stop refreshing this bar.
    if (auto old = item_.lock()) old->setOnChange(nullptr);
    item_ = item;
    if (item) {
        // Needs the bar to be owned by a shared_ptr already, so this can't run from the
        // constructor. The weak capture lets the item outlive the bar and keeps the callback from
        // holding the bar alive.
        std::weak_ptr<UIView> weak = shared_from_this();
        item->setOnChange([weak] {
            if (auto bar = std::static_pointer_cast<UINavigationBar>(weak.lock())) bar->refresh();
        });
    }
    refresh();
}

void UINavigationBar::refresh() {
    auto item = item_.lock();
    titleLabel_->setText(item ? item->title() : std::string());
    // The old button leaves the view tree before its pointer is dropped; otherwise it would stay
    // on the bar beside its successor.
    if (rightButton_) rightButton_->removeFromSuperview();
    rightButton_.reset();
    if (auto right = item ? item->rightBarButtonItem() : nullptr) {
        rightButton_ = std::make_shared<UIButton>();
        rightButton_->setTitle(right->title());
        rightButton_->setTitleColor(tintColor);
        rightButton_->titleLabel()->setFont(right->systemItem() == UIBarButtonItem::SystemItem::done
                                                ? UIFont::boldSystemFont(UIFont::labelFontSize)
                                                : UIFont::systemFont(UIFont::labelFontSize));
        // A press after the item is gone does nothing, and the button doesn't prolong the item's
        // life.
        std::weak_ptr<UIBarButtonItem> weakItem = right;
        rightButton_->addTarget([weakItem](UIControl&, UIEvent*) {
            if (auto pressed = weakItem.lock()) pressed->press();
        }, UIControlEvents::touchUpInside);
        addSubview(rightButton_);
    }
    setNeedsLayout();
    setNeedsDisplay();
}

void UINavigationBar::layoutSubviews() {
    const CGRect b = bounds();
    CGFloat rightWidth = 0;
    if (rightButton_) {
        // The padding on both sides belongs to the button, so it also takes touches.
        rightWidth = rightButton_->intrinsicContentSize().width + 2 * sideInset;
        rightButton_->setFrame({b.maxX() - rightWidth, 0, rightWidth, b.height()});
    }
    // The title stays centred on the bar, clear of the button.
    const CGFloat side = rightWidth + sideInset;
    // The same margin on both sides keeps the title centred. On a bar 320 wide, a button title 40
    // wide makes the button 64 and the margin 76, leaving 168. Without a button the margin is 12,
    // and a bar too narrow gives width 0.
    titleLabel_->setFrame({side, 0, std::max(0.0, b.width() - 2 * side), b.height()});
}

void UINavigationBar::draw(const CGRect&) {
    const CGRect b = bounds();
    // The separator lies inside the bounds, on their last point.
    auto line = UIBezierPath::rect({b.minX(), b.maxY() - 1, b.width(), 1});
    separatorColor.setFill();
    line.fill();
}
