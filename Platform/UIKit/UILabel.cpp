#include "UILabel.h"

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

void UILabel::draw(const CGRect&) {
    if (text_.empty()) return;
    NSParagraphStyle style;
    style.alignment = alignment_;
    style.lineBreakMode = lines_ == 1 ? NSLineBreakMode::byClipping : NSLineBreakMode::byWordWrapping;
    const NSStringAttributes attributes{font_, textColor_, style};
    const NSString string(text_);
    const CGRect b = bounds();
    const CGFloat width = lines_ == 1 ? 100000 : b.width();
    const CGRect measured = string.boundingRect({width, std::numeric_limits<CGFloat>::max()},
                                                NSStringDrawingOptions::usesLineFragmentOrigin, attributes);
    const CGFloat height = lines_ == 1 ? std::min(measured.height(), font_.pointSize() * 1.4) : measured.height();
    auto* ctx = UIGraphicsGetCurrentContext();
    if (!ctx) return;
    ctx->saveGState();
    ctx->clip(b);
    string.draw(CGRect(b.minX(), b.minY() + (b.height() - height) / 2, b.width(), height), attributes);
    ctx->restoreGState();
}

CGSize UILabel::intrinsicContentSize() const {
    if (text_.empty()) return {0, 0};
    const NSStringAttributes attributes{font_, textColor_, std::nullopt};
    return NSString(text_).size(attributes);
}
