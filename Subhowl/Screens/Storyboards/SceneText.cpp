/*
 * Makes a label, styles it and adds it to the parent; only its width follows the parent, so the
 * height stays that of the frame.
 */
#include "SceneText.h"

#include "UILabel.h"

std::shared_ptr<UILabel> SceneText::addCentred(UIView& parent, const CGRect& frame, const std::string& text,
                                               const UIFont& font, const UIColor& color) {
    auto label = std::make_shared<UILabel>(frame);
    label->setText(text);
    label->setFont(font);
    label->setTextColor(color);
    label->setTextAlignment(NSTextAlignment::center);
    label->setAutoresizingMask(UIViewAutoresizing::flexibleWidth);
    parent.addSubview(label);
    return label;
}
