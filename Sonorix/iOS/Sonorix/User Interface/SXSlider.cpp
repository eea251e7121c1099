/*
 * Turns horizontal touches into values and paints the whole control by hand. A touch becomes a
 * normalised position, then a value through the base class's clamping and snapping, and the
 * callback hears the result. Drawing goes the other way, from the normalised value to an indicator
 * position. Both directions share the margin from geometry(), and each draw stores the track
 * height that later touches use.
 */
#include "SXSlider.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "NSString.h"
#include "SXLog.h"
#include "SXStylist.h"
#include "SXValueConversions.h"
#include "SXValueFormat.h"
#include "UIBezierPath.h"
#include "UIGraphics.h"
#include "UITouch.h"

namespace SonorixUI {

namespace {

constexpr CGFloat kTabWidth = 20;
constexpr CGFloat kFillOpacity = 0.6;
constexpr CGFloat kBubbleRadius = 2;

NSStringAttributes attributes(const UIFont& font, const UIColor& color, NSTextAlignment alignment) {
    NSParagraphStyle paragraph;
    paragraph.alignment = alignment;
    return {font, color, paragraph};
}

// The height is unbounded, so text wraps at the given width and the returned rectangle tells how
// tall it becomes.
CGRect measure(const std::string& text, CGFloat width, const NSStringAttributes& attributes) {
    return NSString(text).boundingRect({width, std::numeric_limits<CGFloat>::max()},
                                       NSStringDrawingOptions::usesLineFragmentOrigin, attributes);
}

}  // namespace

SXSlider::SXSlider(std::string property, double value, ClosedRange<double> range, double taper, std::string format,
                   const UIColor& color, const CGRect& frame, Callback callback)
    : SXPropertyControl(std::move(property), value, range, taper, std::move(format), frame, std::move(callback)),
      color_(SXStylist::sharedInstance().nextColor()) {
    color_ = color;
    setBackgroundColor(UIColor::clear());
}

SXSlider::SXSlider(const NSCoder& coder)
    : SXPropertyControl(coder), color_(SXStylist::sharedInstance().nextColor()) {
    setBackgroundColor(UIColor::clear());
    setUserInteractionEnabled(true);
    setContentMode(UIViewContentMode::redraw);
}

SXSlider::SXSlider(const CGRect& frame) : SXPropertyControl(frame), color_(SXStylist::sharedInstance().nextColor()) {}

void SXSlider::prepareForInterfaceBuilder() { setClipsToBounds(true); }

// With a border of 3, the tab style gives a width of 20, a radius of 5 and a margin of 11.5 at any
// track height. Other styles use the track height as the width: 40 gives 40, 20 and 21.5. The
// margin is half the indicator plus half its outline, which keeps the outline inside the view at
// both ends.
SXSlider::Geometry SXSlider::geometry(CGFloat trackHeight) const {
    const bool tab = sliderStyle_ == SXSliderStyle::tabIndicator;
    const CGFloat width = tab ? kTabWidth : trackHeight;
    return {width, tab ? width / 4 : width / 2, (width + sliderBorderWidth_) * 0.5};
}

// An explicit colour wins. Otherwise the result is a grey, and every theme but basic takes the
// second level.
UIColor SXSlider::themed(const std::optional<UIColor>& color, CGFloat basicWhite, CGFloat midnightWhite) const {
    if (color) return *color;
    return UIColor::white(SXStylist::sharedInstance().theme() == SXTheme::basic ? basicWhite : midnightWhite, 1);
}

// MARK: Touches

void SXSlider::touchesBegan(const UITouchSet& touches, UIEvent* event) {
    // The base class calls touchesMoved, so the value is updated and the callback told before
    // touchBegan runs.
    SXPropertyControl::touchesBegan(touches, event);
    touchBegan();
}

void SXSlider::touchesMoved(const UITouchSet& touches, UIEvent* event) {
    if (!touches.empty()) {
        setLastTouch((*touches.begin())->location(this));
        const CGFloat m = geometry(sliderHeight_).margin;
        // The divisor is the width less one margin, though the indicator travels over the width less two.
        const double position = (lastTouch().x - m) / (bounds().width() - m);
        setVal(position);
        // clamp would let a NaN through, and 0 / 0 arises when the width and the touch both equal
        // the margin.
        setVal(std::isnan(position) ? 0 : std::clamp(position, 0.0, 1.0));
        // setValue recomputes val, so with discrete values the indicator jumps to the snapped
        // position instead of staying under the finger.
        setValue(denormalized(val(), range(), taper()));
        if (callback()) callback()(value());
    }
    // The base handler requests a redraw, even for an empty set.
    SXPropertyControl::touchesMoved(touches, event);
}

void SXSlider::touchesEnded(const UITouchSet& touches, UIEvent*) {
    if (!touches.empty()) {
        setIsDragging(false);
        setNeedsDisplay();
    }
    touchEnded();
}

void SXSlider::touchesCancelled(const UITouchSet&, UIEvent*) {
    if (touchCancelledCallback_) touchCancelledCallback_();
}

// MARK: Drawing

void SXSlider::draw(const CGRect& rect) {
    CGContext* context = UIGraphicsGetCurrentContext();
    if (!context) {
        SXLog("No current graphics context");
        return;
    }
    // On screen a view clears only its own layer; a layer here keeps the clearing off the views behind.
    context->beginTransparencyLayer();
    context->clear(rect);
    drawFlatSlider(val(), initialValue(), property(), formatValue(format(), value()));
    context->endTransparencyLayer();
}

// A width of 300, a margin of 11.5 and a value of 0.25 give 11.5 + 277 × 0.25 = 80.75. Infinity
// fails the finite test first, so it lands at the left end, not the right.
CGFloat SXSlider::indicatorCentre(double currentValue, CGFloat width, CGFloat margin) const {
    // A value the taper cannot place sits at the left end.
    if (taper() <= 0 || !std::isfinite(currentValue) || currentValue < 0) return margin;
    if (currentValue >= 1) return width - margin;
    return margin + (width - 2 * margin) * currentValue;
}

// Paints back to front: name, track, value fill, track border, indicator, then the bubble or the
// value text. Each clip sits between a save and a restore so that it does not cut off later parts.
void SXSlider::drawFlatSlider(double currentValue, double, const std::string& propertyName,
                              const std::string& currentValueText) {
    CGContext* context = UIGraphicsGetCurrentContext();
    if (!context) {
        SXLog("No current graphics context");
        return;
    }
    const CGFloat W = frame().width(), H = frame().height(), b = sliderBorderWidth_;
    const UIColor text = themed(textColor_, 0.3, 1);

    const NSStringAttributes nameAttributes = attributes(labelFont(), text, NSTextAlignment::left);
    const CGFloat t = measure(propertyName, W, nameAttributes).height();
    context->saveGState();
    // The text height comes first because it decides what is left for the track: a view 80 high
    // with text 24 high leaves 46. The geometry below depends on this number.
    sliderHeight_ = H - (t + 5) - 5;
    const Geometry g = geometry(sliderHeight_);
    const CGFloat iw = g.indicatorWidth, r = g.cornerRadius;
    const CGRect label(r, 2 * b, std::max<CGFloat>(0, W - 2 * r), std::max<CGFloat>(0, H - 4 * b));
    context->clip(label);
    // With a border of 3 and a track of 46, the text starts at 6 + 46 = 52, just under the track's
    // end at 50.5.
    NSString(propertyName).draw(CGRect(label.minX(), label.minY() + sliderHeight_, label.width(), t), nameAttributes);
    context->restoreGState();

    const CGFloat m = g.margin;
    const CGFloat x = indicatorCentre(currentValue, W, m);
    context->saveGState();
    // A stroke is centred on its path, so the half-border inset keeps the outline within the left
    // and right edges.
    UIBezierPath track = UIBezierPath::roundedRect(CGRect(b / 2, 1.5 * b, W - b, sliderHeight_), r);
    themed(bgColor_, 0.3, 0.7).setFill();
    track.fill();
    track.setLineWidth(b);

    // From x = iw on, the fill ends at the outer edge of the indicator's outline: for x = 100, 1.5
    // + 110 = 111.5. Nearer the left end its width stays at one and a half indicators.
    const CGRect fillRect(b / 2, 1.5 * b, std::max(x, iw) + iw / 2, sliderHeight_ - b);
    UIBezierPath valueFill = x < iw ? UIBezierPath::roundedRect(fillRect, r)
                                    : UIBezierPath::roundedRect(fillRect, UIRectCorner::topLeft | UIRectCorner::bottomLeft,
                                                                CGSize{r, r});
    color_.withAlphaComponent(kFillOpacity).setFill();
    valueFill.fill();

    // Stroked after the translucent fill, which would otherwise tint the border.
    themed(sliderBorderColor_, 0.2, 0.9).setStroke();
    track.stroke();

    UIBezierPath indicator = UIBezierPath::roundedRect(CGRect(x - iw / 2, b, iw, sliderHeight_), r);
    color_.setFill();
    indicator.fill();
    indicator.setLineWidth(b);
    themed(indicatorBorderColor_, 0.3, 1).setStroke();
    indicator.stroke();
    context->restoreGState();

    // With the bubble enabled but no drag under way, neither branch runs and no value text is
    // drawn.
    if (showsValueBubble_ && isDragging()) {
        const NSStringAttributes bubbleAttributes = attributes(bubbleFont(), text, NSTextAlignment::center);
        const CGSize size = measure(currentValueText, W, bubbleAttributes).size;
        const CGFloat bubbleWidth = size.width + 10, bubbleHeight = size.height + 2, margin = valueBubbleBorderWidth_;
        // Centred on the indicator, then pushed inside. In a view 300 wide with a margin of 1, a
        // bubble 40 wide at x = 11.5 would start at -9.5 and moves to 1; at x = 288.5 it would end
        // at 307.5 and starts at 259 instead.
        CGFloat bx = x - bubbleWidth / 2 - margin;
        if (bx < 0)
            bx = margin;
        else if (bx + bubbleWidth > bounds().width())
            bx = bounds().width() - bubbleWidth - margin;
        // Above the view the bubble would be clipped away; it comes down inside, as it does at the sides.
        CGFloat by = b - size.height - 10;
        // At the default border of 3 the position above is negative for any text height, so the
        // bubble sits one margin below the top.
        if (by < 0) by = margin;
        context->saveGState();
        UIBezierPath bubble = UIBezierPath::roundedRect(CGRect(bx, by, bubbleWidth, bubbleHeight), kBubbleRadius);
        color_.setFill();
        bubble.fill();
        bubble.setLineWidth(margin);
        themed(indicatorBorderColor_, 0.3, 1).setStroke();
        bubble.stroke();
        context->clip(CGRect(0, 0, W, H));
        NSString(currentValueText).draw(CGRect(bx + 5, by + 1, size.width, size.height), bubbleAttributes);
        context->restoreGState();
    } else if (!showsValueBubble_) {
        // Shares the name's row and clip rectangle, aligned right where the name is aligned left.
        const NSStringAttributes valueAttributes = attributes(valueFont(), text, NSTextAlignment::right);
        const CGFloat height = measure(currentValueText, label.width(), valueAttributes).height();
        context->saveGState();
        context->clip(label);
        NSString(currentValueText).draw(CGRect(label.minX(), label.minY() + sliderHeight_, label.width(), height),
                                        valueAttributes);
        context->restoreGState();
    }
}

}  // namespace SonorixUI
