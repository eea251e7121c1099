/*
 * Lays out and draws text with one font, colour and alignment. Measuring through textRect and
 * drawing both take their attributes from the same helper, so the measured height matches the
 * lines drawn; draw then uses that height to centre the text. Setters only store the value and ask
 * for a redraw.
 */
#include "UILabel.h"

#include <algorithm>
#include <limits>

#include "CGContext.h"
#include "NSString.h"
#include "UIDarkStyle.h"
#include "UIGraphics.h"

UILabel::UILabel(const CGRect& frame) : UIView(frame), textColor_(UIDarkStyle::text), font_(UIDarkStyle::font()) {
    setUserInteractionEnabled(false);
    setOpaque(false);
}

void UILabel::setText(std::string text) { text_ = std::move(text); setNeedsDisplay(); }
void UILabel::setTextColor(UIColor c) { textColor_ = c; setNeedsDisplay(); }
void UILabel::setFont(UIFont f) { font_ = f; setNeedsDisplay(); }
void UILabel::setTextAlignment(NSTextAlignment a) { alignment_ = a; setNeedsDisplay(); }

NSStringAttributes UILabel::attributes(int numberOfLines) const {
    NSParagraphStyle style;
    style.alignment = alignment_;
    const bool wrapping =
        lineBreakMode_ == NSLineBreakMode::byWordWrapping || lineBreakMode_ == NSLineBreakMode::byCharWrapping;
    // Any count but 1 wraps at words, whatever mode is set. A single line has no next line to wrap
    // to, so a wrapping mode clips instead, while other modes apply as set.
    style.lineBreakMode = numberOfLines != 1 ? NSLineBreakMode::byWordWrapping
                          : wrapping         ? NSLineBreakMode::byClipping
                                             : lineBreakMode_;
    return {font_, textColor_, style};
}

CGRect UILabel::textRect(const CGRect& bounds, int numberOfLines) const {
    if (text_.empty()) return {bounds.origin, CGSize{0, 0}};
    // The width is bounded but the height is not, so the result can be taller than the bounds.
    const CGRect measured = NSString(text_).boundingRect({bounds.width(), std::numeric_limits<CGFloat>::max()},
                                                         NSStringDrawingOptions::usesLineFragmentOrigin,
                                                         attributes(numberOfLines));
    return {bounds.origin, measured.size};
}

void UILabel::draw(const CGRect&) {
    if (text_.empty()) return;
    const CGRect b = bounds();
    // With a 10 point font, one line laid out 20 high counts as 14; in bounds 30 high it then
    // starts 8 down. Text taller than the bounds gets a negative offset and is clipped evenly at
    // top and bottom.
    const CGFloat laidOut = textRect(b, lines_).height();
    // One line is centred by the font's size, whatever room its glyphs' extents take.
    const CGFloat height = lines_ == 1 ? std::min(laidOut, font_.pointSize() * 1.4) : laidOut;
    auto* ctx = UIGraphicsGetCurrentContext();
    if (!ctx) return;
    ctx->saveGState();
    ctx->clip(b);
    NSString(text_).draw(CGRect(b.minX(), b.minY() + (b.height() - height) / 2, b.width(), height), attributes(lines_));
    ctx->restoreGState();
}

CGSize UILabel::intrinsicContentSize() const {
    if (text_.empty()) return {0, 0};
    // Measured without a width or paragraph style, so the line count and break mode play no part.
    const NSStringAttributes attributes{font_, textColor_, std::nullopt};
    return NSString(text_).size(attributes);
}
