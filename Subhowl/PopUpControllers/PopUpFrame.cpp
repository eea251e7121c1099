/*
 * Lays out the bordered, rounded panel under a pop-over's controls and returns it with one
 * subview, the title label, which starts at the panel's full width and stretches with it; callers
 * add their controls on top.
 */
#include "PopUpFrame.h"

#include "ScreenStyle.h"
#include "UILabel.h"

std::shared_ptr<UIView> PopUpFrame::build(const std::string& title, double width, double height) {
    auto view = std::make_shared<UIView>(CGRect(0, 0, width, height));
    view->setBackgroundColor(ScreenStyle::panel());
    view->layer().setBorderWidth(1);
    view->layer().setBorderColor(CGColor{0.42, 0.42, 0.42, 1});
    view->layer().setCornerRadius(6);
    auto label = std::make_shared<UILabel>(CGRect(0, 12, width, 30));
    label->setText(title);
    label->setFont(ScreenStyle::titleFont(20));
    label->setTextColor(ScreenStyle::caption());
    label->setTextAlignment(NSTextAlignment::center);
    label->setAutoresizingMask(UIViewAutoresizing::flexibleWidth);
    view->addSubview(label);
    return view;
}
