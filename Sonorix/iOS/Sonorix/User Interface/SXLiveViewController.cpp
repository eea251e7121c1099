/*
 * Builds a screen out of a single vertical stack of fixed-width rows. loadView creates the stack
 * and makes it the controller's view. Titles and labels come from one helper and then pass through
 * addView, which sizes a row and appends it to the stack.
 */
#include "SXLiveViewController.h"

#include "SXStylist.h"

namespace SonorixUI {

namespace {

constexpr CGFloat kWidth = 400;
constexpr CGFloat kLabelHeight = 80;
constexpr CGFloat kMinimumHeight = 60;

std::shared_ptr<UILabel> makeLabel(const std::string& text, const UIFont& font) {
    auto label = std::make_shared<UILabel>(CGRect(0, 0, kWidth, kLabelHeight));
    label->setText(text);
    label->setTextColor(SXStylist::sharedInstance().fontColor());
    label->setFont(font);
    // addView later pins the height taken from the frame, also 80 here, so the two constraints
    // agree.
    label->heightAnchor().constraint(kLabelHeight)->setActive(true);
    return label;
}

}  // namespace

void SXLiveViewController::loadView() {
    auto stack = std::make_shared<UIStackView>(CGRect(0, 0, kWidth, 100));
    stack->setAxis(UILayoutConstraintAxis::vertical);
    stack->setAlignment(UIStackView::Alignment::center);
    stack->setDistribution(UIStackView::Distribution::fillEqually);
    stack->setSpacing(10);
    stack->setTranslatesAutoresizingMaskIntoConstraints(false);
    stackView_ = stack;
    setView(stack);
}

void SXLiveViewController::addTitle(const std::string& text) {
    auto label = makeLabel(text, UIFont::boldSystemFont(24));
    label->setTextAlignment(NSTextAlignment::center);
    addView(label);
}

std::shared_ptr<UILabel> SXLiveViewController::addLabel(const std::string& text) {
    auto label = makeLabel(text, UIFont::systemFont(18));
    addView(label);
    return label;
}

void SXLiveViewController::addView(const std::shared_ptr<UIView>& view) {
    if (!view) return;
    // The stack is made by loadView, so loading has to come before the append below, which is
    // skipped without a stack.
    loadViewIfNeeded();
    view->widthAnchor().constraint(kWidth)->setActive(true);
    // The height is read once: a frame 84 high stays 84, one of 40 becomes 60.
    const CGFloat height = view->frame().height();
    view->heightAnchor().constraint(height > kMinimumHeight ? height : kMinimumHeight)->setActive(true);
    if (stackView_) stackView_->addArrangedSubview(view);
}

}  // namespace SonorixUI
