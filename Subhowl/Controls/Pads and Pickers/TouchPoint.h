/*
 * Keeps the square the marker is drawn in, separately from the view's frame, which is what places
 * the marker on the pad.
 */
#pragma once

#include "NSCoder.h"
#include "UIView.h"

// The marker a pad shows under the finger.
class TouchPoint : public UIView {
public:
    explicit TouchPoint(const CGRect& frame) : UIView(frame) {}
    explicit TouchPoint(const NSCoder& coder) : UIView(coder.frame()) {}

    double x() const { return x_; }
    void setX(double x) { x_ = x; }
    double y() const { return y_; }
    void setY(double y) { y_ = y; }
    double width() const { return width_; }
    void setWidth(double width) { width_ = width; }

    void draw(const CGRect& rect) override;

private:
    // In the view's own points; the setters store without asking for a redraw.
    double x_ = 0, y_ = 0, width_ = 61;
};
