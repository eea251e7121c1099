#include "UITextView.h"

#include "CGContext.h"
#include "NSString.h"
#include "UIDarkStyle.h"
#include "UIGraphics.h"
#include "UITextField.h"

UITextView::UITextView(const CGRect& frame) : UIView(frame), font_(UIDarkStyle::font(15)), textColor_(UIDarkStyle::text) {
    setBackgroundColor(UIDarkStyle::surface);
}

void UITextView::setEditable(bool e) {
    editable_ = e;
    if (!e && isFirstResponder()) resignFirstResponder();
}

void UITextView::insertText(const std::string& text) {
    text_ += text;
    setNeedsDisplay();
    if (auto d = delegate()) d->textViewDidChange(*this);
}

void UITextView::deleteBackward() {
    if (text_.empty()) return;
    eraseLastCharacter(text_);
    setNeedsDisplay();
    if (auto d = delegate()) d->textViewDidChange(*this);
}

void UITextView::touchesBegan(const UITouchSet&, UIEvent*) {}

void UITextView::touchesEnded(const UITouchSet&, UIEvent*) {
    if (editable_) becomeFirstResponder();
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
    const CGRect inner = bounds().insetBy(6, 6);
    ctx->saveGState();
    ctx->clip(bounds());
    NSString(text_).draw(inner, NSStringAttributes{font_, textColor_, std::nullopt});
    ctx->restoreGState();
}
