#pragma once

#include "CGGeometry.h"

// The screen the app's window is on. On the desktop the window's size stands in for it: the host sets the bounds
// when it opens or resizes the window; until then a tablet-sized 1024 x 768.
class UIScreen {
public:
    static UIScreen& main();
    CGRect bounds() const { return bounds_; }
    void setBounds(const CGRect& b) { bounds_ = b; }
    CGFloat scale() const { return scale_; }
    void setScale(CGFloat s) { scale_ = s > 0 ? s : 1; }

private:
    CGRect bounds_{0, 0, 1024, 768};
    CGFloat scale_ = 1;
};
