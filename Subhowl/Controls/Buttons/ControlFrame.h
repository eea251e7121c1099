#pragma once

#include "ControlColor.h"
#include "NSCoder.h"
#include "UIView.h"

// A faint rounded frame around a group of controls. Storyboards only.
class ControlFrame : public UIView {
public:
    explicit ControlFrame(const NSCoder& coder) : UIView(coder.frame()) {
        layer().setBorderWidth(5);
        layer().setCornerRadius(5);
        layer().setBorderColor(rgb255(34, 34, 34, 0.105).cgColor());
        setBackgroundColor(UIColor::clear());
    }
};
