/*
 * Makes a plain panel that shows nothing but its name, on the ground the other panels use.
 */
#include "PanelScene.h"

#include "ScreenStyle.h"
#include "UILabel.h"

std::shared_ptr<UIView> PanelScene::build(const std::string& name) {
    auto view = std::make_shared<UIView>(CGRect(0, 0, 1024, 440));
    view->setBackgroundColor(ScreenStyle::panel());
    // The middle is at 190 + 60 / 2 = 220, half of 440; the flexible margins keep it there and the
    // width follows the panel's.
    auto label = std::make_shared<UILabel>(CGRect(0, 190, 1024, 60));
    label->setText(name);
    label->setFont(ScreenStyle::titleFont(40));
    label->setTextColor(UIColor::white(0.2, 1));
    label->setTextAlignment(NSTextAlignment::center);
    label->setAutoresizingMask(UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleTopMargin |
                               UIViewAutoresizing::flexibleBottomMargin);
    view->addSubview(label);
    return view;
}
