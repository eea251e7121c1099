/*
 * Draws a push button and turns touch events into callbacks. The property setters defined here
 * store a value and request a redraw; drawButton then reads the stored state and paints fill,
 * outline and title in that order. Touch handlers run their callback first, then change the scale
 * and the highlight flag that picks the fill colour.
 */
#include "SXButton.h"

#include <algorithm>

#include "SXStylist.h"
#include "SXTextDrawing.h"
#include "UIBezierPath.h"
#include "UIColorExtension.h"
#include "UIGraphics.h"

namespace SonorixUI {

namespace {

constexpr CGFloat kDarkening = -11;
constexpr CGFloat kPressedScale = 0.98;
constexpr CGFloat kCornerRadius = 3;
constexpr CGFloat kTitleInset = 10;

UIColor darkerOrNextColor(const UIColor& color) {
    if (auto darker = lighter(color, kDarkening)) return *darker;
    return SXStylist::sharedInstance().nextColor();
}

}  // namespace

// highlightedColor_ is derived from color_, so color_ must stay declared before it in the class:
// members initialise in declaration order.
SXButton::SXButton(const CGRect& frame)
    : UIView(frame), font_(UIFont::boldSystemFont(24)), color_(SXStylist::sharedInstance().nextColor()),
      highlightedColor_(darkerOrNextColor(color_)) {
    setBackgroundColor(UIColor::clear());
    setContentMode(UIViewContentMode::redraw);
}

SXButton::SXButton(const NSCoder& coder) : SXButton(coder.frame()) { setClipsToBounds(true); }

SXButton::SXButton(std::string title, const UIColor& color, const CGRect& frame, Callback callback)
    : SXButton(frame) {
    title_ = std::move(title);
    color_ = color;
    callback_ = std::move(callback);
    // Replaces the highlight that the frame initialiser derived from the palette; without a darker
    // shade, a press keeps the same fill.
    highlightedColor_ = lighter(color, kDarkening).value_or(color);
    setClipsToBounds(true);
}

void SXButton::setTitle(std::string title) { title_ = std::move(title); setNeedsDisplay(); }
// Leaves highlightedColor_ as it was, so a matching pressed colour needs its own
// setHighlightedColor call.
void SXButton::setColor(UIColor color) { color_ = color; setNeedsDisplay(); }
void SXButton::setBorderColor(std::optional<UIColor> color) { borderColor_ = color; setNeedsDisplay(); }
void SXButton::setHighlightedColor(UIColor color) { highlightedColor_ = color; setNeedsDisplay(); }
void SXButton::setBorderWidth(CGFloat width) { borderWidth_ = width; setNeedsDisplay(); }
void SXButton::setTextColor(std::optional<UIColor> color) { textColor_ = color; setNeedsDisplay(); }
void SXButton::setStyle(SXButtonStyle style) { style_ = style; setNeedsDisplay(); }

void SXButton::prepareForInterfaceBuilder() { setClipsToBounds(true); }

void SXButton::touchesBegan(const UITouchSet&, UIEvent*) {
    auto keep = weak_from_this().lock();  // the callback may let go of the button
    // Runs before the state changes, so on a first press the callback still sees isHighlighted()
    // false.
    if (callback_) callback_(*this);
    setTransform(CGAffineTransform::makeScale(kPressedScale, kPressedScale));
    isHighlighted_ = true;
    setNeedsDisplay();
}

void SXButton::touchesEnded(const UITouchSet&, UIEvent*) {
    auto keep = weak_from_this().lock();
    if (releaseCallback_) releaseCallback_(*this);
    setTransform(CGAffineTransform::identity());
    isHighlighted_ = false;
    setNeedsDisplay();
}

void SXButton::draw(const CGRect& rect) { drawButton(rect); }

UIColor SXButton::themeDefaultColor() const {
    return SXStylist::sharedInstance().theme() == SXTheme::midnight ? UIColor::white() : UIColor::white(0.3, 1);
}

void SXButton::drawButton(const CGRect& r) {
    CGContext* context = UIGraphicsGetCurrentContext();
    if (!context) return;
    const CGFloat b = borderWidth_;
    const CGFloat radius = style_ == SXButtonStyle::round ? r.height() * 0.5 : kCornerRadius;
    // A stroke straddles its path, so the path is inset by half the border: with width 100 and
    // border 3 it runs from 1.5 to 98.5 and the stroke covers 0 to 100.
    UIBezierPath outline = UIBezierPath::roundedRect(
        CGRect(r.minX() + b * 0.5, r.minY() + b * 0.5, r.width() - b, r.height() - b), radius);
    context->saveGState();
    (isHighlighted_ ? highlightedColor_ : color_).setFill();
    outline.fill();
    outline.setLineWidth(b);
    borderColor_.value_or(themeDefaultColor()).setStroke();
    outline.stroke();
    context->restoreGState();

    NSParagraphStyle paragraph;
    paragraph.alignment = NSTextAlignment::center;
    const NSStringAttributes attributes{font_, textColor_.value_or(themeDefaultColor()), paragraph};
    // Clamped for narrow buttons: width 15 leaves 15 − 20 = −5, taken as 0.
    const CGRect textArea(r.minX() + kTitleInset, r.minY(), std::max<CGFloat>(0, r.width() - 2 * kTitleInset),
                          r.height());
    drawVerticallyCentred(title_, textArea, attributes);
}

}  // namespace SonorixUI
