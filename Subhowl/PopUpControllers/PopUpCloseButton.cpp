/*
 * Puts a close button in the top right corner of a scene and calls the given handler on a touch
 * released inside it. The handler lives in the button's target, so what it refers to must last as
 * long.
 */
#include "PopUpCloseButton.h"

#include "ScreenStyle.h"
#include "UIButton.h"
#include "UILabel.h"
#include "UIView.h"

std::shared_ptr<UIButton> PopUpCloseButton::add(UIView& scene, std::function<void()> pressed) {
    const double size = 36;
    // Placed from the current width, so the scene needs its bounds before this call.
    auto button = std::make_shared<UIButton>(CGRect(scene.bounds().width() - size - 8, 8, size, size));
    button->setTitle("\u2715");
    button->setTitleColor(ScreenStyle::caption());
    button->titleLabel()->setFont(ScreenStyle::captionFont(20));
    // Keeps the distance to the right edge when the scene's width changes.
    button->setAutoresizingMask(UIViewAutoresizing::flexibleLeftMargin);
    button->addTarget([pressed = std::move(pressed)](UIControl&, UIEvent*) { pressed(); },
                      UIControlEvents::touchUpInside);
    scene.addSubview(button);
    return button;
}
