#pragma once

#include "ControlCallback.h"
#include "NSCoder.h"
#include "UIView.h"

// A self-drawn sliding switch: a touch flips it and reports exactly 1 (on) or 0 (off).
class ToggleSwitch : public UIView, public ControlCallback {
public:
    explicit ToggleSwitch(const CGRect& frame) : UIView(frame) {}
    explicit ToggleSwitch(const NSCoder& coder) : UIView(coder.frame()) {}

    bool isOn() const { return isOn_; }
    void setIsOn(bool on) { isOn_ = on; }

    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void draw(const CGRect& rect) override;

private:
    bool isOn_ = false;
};
