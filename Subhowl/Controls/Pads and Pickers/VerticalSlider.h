#pragma once

#include <optional>

#include "ControlCallback.h"
#include "NSCoder.h"
#include "UIControl.h"

// A vertical fader reporting -12 ... 12: a drag that begins on the thumb moves it, its centre following the
// finger, 20 points from either end of the view marking the limits.
class VerticalSlider : public UIControl, public ControlCallback {
public:
    explicit VerticalSlider(const CGRect& frame);
    explicit VerticalSlider(const NSCoder& coder);
    // After loading from the storyboard (and in the layout editor's preview): the thumb's hit area and the travel
    // from the view's height.
    void awakeFromNib() override;
    void prepareForInterfaceBuilder() override { awakeFromNib(); }

    static constexpr bool requiresConstraintBasedLayout() { return true; }

    double minValue() const { return minValue_; }
    void setMinValue(double v) { minValue_ = v; }
    double maxValue() const { return maxValue_; }
    void setMaxValue(double v) { maxValue_ = v; }
    double currentValue() const { return currentValue_; }
    CGSize knobSize() const { return knobSize_; }
    const std::optional<CGRect>& knobRect() const { return knobRect_; }
    CGFloat barLength() const { return barLength_; }
    bool isSliding() const { return isSliding_; }
    CGFloat sliderY() const { return sliderY_; }
    CGFloat sliderValue() const { return sliderValue_; }

    bool beginTracking(const UITouch& touch, UIEvent* event) override;
    bool continueTracking(const UITouch& touch, UIEvent* event) override;
    void endTracking(const UITouch* touch, UIEvent* event) override;
    // A drag the system takes away ends too, so the next touch must land on the thumb again.
    void cancelTracking(UIEvent* event) override;
    void draw(const CGRect& rect) override;

private:
    static constexpr CGFloat barMargin = 20;

    double minValue_ = 0;
    double maxValue_ = 1;
    double currentValue_ = 0.5;
    CGSize knobSize_{40, 28};
    std::optional<CGRect> knobRect_;
    CGFloat barLength_ = 132;
    bool isSliding_ = false;
    CGFloat sliderY_ = 0;
    CGFloat sliderValue_ = 0.5;
};
