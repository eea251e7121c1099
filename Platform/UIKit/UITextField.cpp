#include "UITextField.h"

#include "CGContext.h"
#include "NSString.h"
#include "UIBezierPath.h"
#include "UIDarkStyle.h"
#include "UIGraphics.h"

void eraseLastCharacter(std::string& s) {
    if (s.empty()) return;
    size_t i = s.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    s.erase(i);
}

UITextField::UITextField(const CGRect& frame)
    : UIControl(frame), font_(UIDarkStyle::font(15)), textColor_(UIDarkStyle::text) {
    setBackgroundColor(UIDarkStyle::surface);
    layer().setCornerRadius(5);
}

void UITextField::setText(std::optional<std::string> text) {
    // Like the platform, a field never holds "no text" for long: nil reads back as empty.
    text_ = text.value_or("");
    setNeedsDisplay();
}

bool UITextField::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (auto d = delegate(); d && !d->textFieldShouldBeginEditing(*this)) return false;
    return UIControl::becomeFirstResponder();
}

bool UITextField::canResignFirstResponder() const {
    auto d = delegate();
    return !d || d->textFieldShouldEndEditing(const_cast<UITextField&>(*this));
}

void UITextField::didBecomeFirstResponder() {
    setNeedsDisplay();
    if (auto d = delegate()) d->textFieldDidBeginEditing(*this);
    sendActions(UIControlEvents::editingDidBegin);
}

void UITextField::didResignFirstResponder() {
    setNeedsDisplay();
    if (auto d = delegate()) d->textFieldDidEndEditing(*this);
    sendActions(UIControlEvents::editingDidEnd);
}

void UITextField::insertText(const std::string& text) {
    if (text == "\n") {
        auto keep = shared_from_this();
        if (auto d = delegate()) d->textFieldShouldReturn(*this);
        sendActions(UIControlEvents::editingDidEndOnExit);
        return;
    }
    std::string t = text_.value_or("");
    for (char c : text)
        if (c != '\n' && c != '\r') t += c;  // one line only
    text_ = t;
    setNeedsDisplay();
    sendActions(UIControlEvents::editingChanged);
}

void UITextField::deleteBackward() {
    std::string t = text_.value_or("");
    if (t.empty()) return;
    eraseLastCharacter(t);
    text_ = t;
    setNeedsDisplay();
    sendActions(UIControlEvents::editingChanged);
}

void UITextField::touchesEnded(const UITouchSet& touches, UIEvent* event) {
    const bool inside = isTouchInside() || isTracking();
    UIControl::touchesEnded(touches, event);
    if (inside) becomeFirstResponder();
}

void UITextField::draw(const CGRect&) {
    auto* ctx = UIGraphicsGetCurrentContext();
    if (!ctx) return;
    const CGRect b = bounds().insetBy(8, 0);
    const std::string shown = text_.value_or("");
    const bool empty = shown.empty();
    const NSStringAttributes a{font_, empty ? UIDarkStyle::placeholder : textColor_,
                               NSParagraphStyle{NSTextAlignment::left, NSLineBreakMode::byClipping}};
    const NSString s(empty ? placeholder_ : shown);
    const CGSize size = NSString(empty ? std::string("Ag") : shown).size(a);
    const CGFloat y = b.minY() + (b.height() - size.height) / 2;
    ctx->saveGState();
    ctx->clip(bounds());
    s.draw(CGRect(b.minX(), y, 100000, size.height), a);
    if (isFirstResponder()) {
        UIDarkStyle::tint.setFill();
        UIBezierPath::rect({b.minX() + (empty ? 0 : size.width) + 1, y, 2, size.height}).fill();
    }
    ctx->restoreGState();
}
