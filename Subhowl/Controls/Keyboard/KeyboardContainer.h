#pragma once

#include "NSCoder.h"
#include "UIView.h"

// The plain view the main screen's layout places the on-screen keyboard in; no state or behaviour of its own.
class KeyboardContainer : public UIView {
public:
    explicit KeyboardContainer(const CGRect& frame) : UIView(frame) {}
    explicit KeyboardContainer(const NSCoder& coder) : UIView(coder.frame()) {}
};
