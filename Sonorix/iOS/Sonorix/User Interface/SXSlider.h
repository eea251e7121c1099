#pragma once

#include <functional>
#include <optional>
#include <string>

#include "SXPropertyControl.h"
#include "SXSliderStyle.h"
#include "SXTouchCallbacks.h"
#include "UIFont.h"

namespace SonorixUI {

// A horizontal, self-drawn slider over the property control's value model: a track with a translucent value
// fill, an indicator, the name and the value text below the track (or the value in a bubble while dragging).
// A touch sets the value from its horizontal position. Colours left unset follow the stylist's theme; setting
// a look property does not redraw by itself. Main thread only.
class SXSlider : public SXPropertyControl, public SXTouchCallbacks {
public:

    // Takes one palette colour for its default colour before the given one replaces it.
    SXSlider(std::string property, double value, ClosedRange<double> range, double taper, std::string format,
             const UIColor& color, const CGRect& frame, Callback callback);
    explicit SXSlider(const NSCoder& coder);
    explicit SXSlider(const CGRect& frame);

    const std::optional<UIColor>& bgColor() const { return bgColor_; }
    void setBgColor(std::optional<UIColor> color) { bgColor_ = color; }
    const std::optional<UIColor>& sliderBorderColor() const { return sliderBorderColor_; }
    void setSliderBorderColor(std::optional<UIColor> color) { sliderBorderColor_ = color; }
    const std::optional<UIColor>& indicatorBorderColor() const { return indicatorBorderColor_; }
    void setIndicatorBorderColor(std::optional<UIColor> color) { indicatorBorderColor_ = color; }
    const UIColor& color() const { return color_; }
    void setColor(UIColor color) { color_ = color; }
    const std::optional<UIColor>& textColor() const { return textColor_; }
    void setTextColor(std::optional<UIColor> color) { textColor_ = color; }
    CGFloat bubbleFontSize() const { return bubbleFontSize_; }
    void setBubbleFontSize(CGFloat size) { bubbleFontSize_ = size; }
    UIFont labelFont() const { return UIFont::systemFont(fontSize()); }
    UIFont valueFont() const { return UIFont::systemFont(fontSize()); }
    UIFont bubbleFont() const { return UIFont::systemFont(bubbleFontSize_); }
    // Kept for storyboards; nothing reads it.
    bool onlyIntegers() const { return onlyIntegers_; }
    void setOnlyIntegers(bool only) { onlyIntegers_ = only; }
    SXSliderStyle sliderStyle() const { return sliderStyle_; }
    void setSliderStyle(SXSliderStyle style) { sliderStyle_ = style; }
    CGFloat sliderBorderWidth() const { return sliderBorderWidth_; }
    void setSliderBorderWidth(CGFloat width) { sliderBorderWidth_ = width; }
    // While dragging, the value shows in a bubble over the indicator and not beside the name.
    bool showsValueBubble() const { return showsValueBubble_; }
    void setShowsValueBubble(bool shows) { showsValueBubble_ = shows; }
    // The bubble's outline width, and its margin from the view's sides.
    CGFloat valueBubbleBorderWidth() const { return valueBubbleBorderWidth_; }
    void setValueBubbleBorderWidth(CGFloat width) { valueBubbleBorderWidth_ = width; }
    // The track height of the last draw (0 before); touches read it.
    CGFloat sliderHeight() const { return sliderHeight_; }
    void setSliderHeight(CGFloat height) { sliderHeight_ = height; }

    // A cancelled touch calls only this, and leaves the drag set.
    const TouchCallback& touchCancelledCallback() const { return touchCancelledCallback_; }
    void setTouchCancelledCallback(TouchCallback callback) { touchCancelledCallback_ = std::move(callback); }

    static constexpr bool requiresConstraintBasedLayout() { return true; }
    void prepareForInterfaceBuilder() override;

    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    // The first touch's x sets `val` as (x − m) / (width − m), clamped to 0…1, then the value from it; the
    // callback gets the value the value's rules left.
    void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void touchesCancelled(const UITouchSet& touches, UIEvent* event) override;

    void draw(const CGRect& rect) override;

private:
    struct Geometry {
        CGFloat indicatorWidth, cornerRadius, margin;
    };
    Geometry geometry(CGFloat trackHeight) const;
    UIColor themed(const std::optional<UIColor>& color, CGFloat basicWhite, CGFloat midnightWhite) const;
    void drawFlatSlider(double currentValue, double initialValue, const std::string& propertyName,
                        const std::string& currentValueText);
    // Where the indicator's centre lies for a normalised value.
    CGFloat indicatorCentre(double currentValue, CGFloat width, CGFloat margin) const;

    std::optional<UIColor> bgColor_;
    std::optional<UIColor> sliderBorderColor_;
    std::optional<UIColor> indicatorBorderColor_;
    UIColor color_;
    std::optional<UIColor> textColor_;
    CGFloat bubbleFontSize_ = 12;
    bool onlyIntegers_ = false;
    SXSliderStyle sliderStyle_ = SXSliderStyle::tabIndicator;
    CGFloat sliderBorderWidth_ = 3;
    bool showsValueBubble_ = false;
    CGFloat valueBubbleBorderWidth_ = 1;
    CGFloat sliderHeight_ = 0;
    TouchCallback touchCancelledCallback_;
};

}  // namespace SonorixUI
