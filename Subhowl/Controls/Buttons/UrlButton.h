#pragma once

#include "NSCoder.h"
#include "UIButton.h"

// A plain platform button with the framed look of the family (the about screen's links). Storyboards only.
class UrlButton : public UIButton {
public:
    explicit UrlButton(const NSCoder& coder) : UIButton(coder.frame()) {
        setClipsToBounds(true);
        layer().setCornerRadius(2);
        layer().setBorderWidth(1);
    }
};
