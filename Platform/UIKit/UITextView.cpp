#include "UITextView.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "CGContext.h"
#include "NSString.h"
#include "UIDarkStyle.h"
#include "UIGraphics.h"
#include "UITextField.h"
#include "UITouch.h"

UITextView::UITextView(const CGRect& frame) : UIView(frame), font_(UIDarkStyle::font(15)), textColor_(UIDarkStyle::text) {
    setBackgroundColor(UIDarkStyle::surface);
}

void UITextView::setEditable(bool e) {
    editable_ = e;
    if (!e && isFirstResponder()) resignFirstResponder();
}

void UITextView::setText(std::string text) {
    text_ = std::move(text);
    offset_ = 0;
    setNeedsDisplay();
}

CGSize UITextView::contentSize() const {
    const CGFloat width = std::max<CGFloat>(bounds().width() - 2 * margin, 1);
    const CGFloat height = NSString(text_).boundingRect({width, std::numeric_limits<CGFloat>::max()},
                                                        NSStringDrawingOptions::usesLineFragmentOrigin,
                                                        NSStringAttributes{font_, std::nullopt, std::nullopt}).height();
    return {bounds().width(), std::ceil(height) + 2 * margin};
}

CGFloat UITextView::maximumOffset() const { return std::max<CGFloat>(contentSize().height - bounds().height(), 0); }

void UITextView::scrollTo(CGFloat offset) {
    offset = std::clamp<CGFloat>(offset, 0, maximumOffset());
    if (offset == offset_) return;
    offset_ = offset;
    setNeedsDisplay();
}

void UITextView::insertText(const std::string& text) {
    text_ += text;
    scrollTo(maximumOffset());  // the caret is at the end
    setNeedsDisplay();
    if (auto d = delegate()) d->textViewDidChange(*this);
}

void UITextView::deleteBackward() {
    if (text_.empty()) return;
    eraseLastCharacter(text_);
    scrollTo(maximumOffset());
    setNeedsDisplay();
    if (auto d = delegate()) d->textViewDidChange(*this);
}

bool UITextView::scrollWheel(CGFloat deltaX, CGFloat deltaY) {
    if (deltaY == 0 || maximumOffset() == 0) return UIView::scrollWheel(deltaX, deltaY);
    scrollTo(offset_ + deltaY);
    return true;
}

void UITextView::touchesBegan(const UITouchSet& touches, UIEvent*) {
    if (touch_ || touches.empty()) return;
    touch_ = *touches.begin();
    touchStartY_ = touch_->location(this).y;
    offsetAtTouch_ = offset_;
    dragged_ = false;
}

void UITextView::touchesMoved(const UITouchSet& touches, UIEvent*) {
    if (!touch_ || !touches.contains(touch_)) return;
    const CGFloat moved = touch_->location(this).y - touchStartY_;
    if (!dragged_ && std::abs(moved) < dragThreshold) return;
    dragged_ = true;
    // The text follows the finger.
    scrollTo(offsetAtTouch_ - moved);
}

void UITextView::touchesEnded(const UITouchSet& touches, UIEvent*) {
    if (!touch_ || !touches.contains(touch_)) return;
    touch_.reset();
    // A drag only scrolls; a tap starts editing.
    if (!dragged_ && editable_) becomeFirstResponder();
}

void UITextView::touchesCancelled(const UITouchSet& touches, UIEvent*) {
    if (touch_ && touches.contains(touch_)) touch_.reset();
}

void UITextView::didBecomeFirstResponder() {
    setNeedsDisplay();
    if (auto d = delegate()) d->textViewDidBeginEditing(*this);
}

void UITextView::didResignFirstResponder() {
    setNeedsDisplay();
    if (auto d = delegate()) d->textViewDidEndEditing(*this);
}

void UITextView::draw(const CGRect&) {
    auto* ctx = UIGraphicsGetCurrentContext();
    if (!ctx) return;
    const CGRect inner = bounds().insetBy(margin, margin);
    ctx->saveGState();
    ctx->clip(bounds());
    NSString(text_).draw(CGRect(inner.minX(), inner.minY() - offset_, inner.width(), contentSize().height),
                         NSStringAttributes{font_, textColor_, std::nullopt});
    ctx->restoreGState();
}
