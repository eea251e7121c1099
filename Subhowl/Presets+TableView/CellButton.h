#pragma once

#include <memory>
#include <string>

#include "ScreenStyle.h"
#include "UIButton.h"
#include "UILabel.h"

// A titled button in a row's content view that calls `action` on its cell while the cell lives.
template <typename Cell>
std::shared_ptr<UIButton> makeCellButton(Cell& cell, const CGRect& frame, const std::string& title, void (Cell::*action)()) {
    auto button = std::make_shared<UIButton>(frame);
    button->setTitle(title);
    button->setTitleColor(ScreenStyle::caption());
    button->titleLabel()->setFont(ScreenStyle::captionFont(13));
    button->setAutoresizingMask(UIViewAutoresizing::flexibleLeftMargin);
    std::weak_ptr<UIView> weak = cell.weak_from_this();
    button->addTarget(
        [weak, action](UIControl&, UIEvent*) {
            if (auto me = std::static_pointer_cast<Cell>(weak.lock())) ((*me).*action)();
        },
        UIControlEvents::touchUpInside);
    cell.contentView()->addSubview(button);
    return button;
}
