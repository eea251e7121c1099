#include "UITextField.h"

#include "CGContext.h"
#include "NSString.h"
#include "UIBezierPath.h"
#include "UIDarkStyle.h"
#include "UIGraphics.h"

namespace {
bool continuesCharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Where the UTF-8 character before or after `at` starts or ends.
std::size_t previousCharacter(const std::string& s, std::size_t at) {
    if (at == 0) return 0;
    std::size_t i = at - 1;
    while (i > 0 && continuesCharacter(s[i])) --i;
    return i;
}

std::size_t nextCharacter(const std::string& s, std::size_t at) {
    if (at >= s.size()) return s.size();
    std::size_t i = at + 1;
    while (i < s.size() && continuesCharacter(s[i])) ++i;
    return i;
}
}  // namespace

void eraseLastCharacter(std::string& s) { s.erase(previousCharacter(s, s.size())); }

UITextField::UITextField(const CGRect& frame)
    : UIControl(frame), font_(UIDarkStyle::font(15)), textColor_(UIDarkStyle::text) {
    setBackgroundColor(UIDarkStyle::surface);
    layer().setCornerRadius(5);
}

void UITextField::setText(std::optional<std::string> text) {
    // Like the platform, a field never holds "no text" for long: nil reads back as empty.
    text_ = text.value_or("");
    caret_ = text_->size();
    anchor_.reset();
    setNeedsDisplay();
}

std::optional<std::pair<std::size_t, std::size_t>> UITextField::selectedRange() const {
    if (!anchor_ || *anchor_ == caret_) return std::nullopt;
    return std::pair{std::min(*anchor_, caret_), std::max(*anchor_, caret_)};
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
    caret_ = text_.value_or("").size();
    anchor_.reset();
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
    replaceSelection(text);
}

void UITextField::replaceSelection(const std::string& text) {
    std::string t = text_.value_or("");
    if (auto range = selectedRange()) {
        t.erase(range->first, range->second - range->first);
        caret_ = range->first;
    }
    std::string line;
    for (char c : text)
        if (c != '\n' && c != '\r') line += c;  // one line only
    t.insert(caret_, line);
    caret_ += line.size();
    anchor_.reset();
    text_ = t;
    setNeedsDisplay();
    sendActions(UIControlEvents::editingChanged);
}

void UITextField::deleteBackward() {
    if (!selectedRange()) {
        if (caret_ == 0) return;
        anchor_ = previousCharacter(*text_, caret_);
    }
    replaceSelection("");
}

void UITextField::deleteForward() {
    if (!selectedRange()) {
        if (caret_ >= text_->size()) return;
        anchor_ = nextCharacter(*text_, caret_);
    }
    replaceSelection("");
}

void UITextField::moveCaret(CaretMove move) {
    const auto& t = *text_;
    const auto range = selectedRange();
    switch (move) {
        case CaretMove::toStart: caret_ = 0; break;
        case CaretMove::toEnd: caret_ = t.size(); break;
        // A selection collapses to its own end first, as in any desktop field.
        case CaretMove::back: caret_ = range ? range->first : previousCharacter(t, caret_); break;
        case CaretMove::forward: caret_ = range ? range->second : nextCharacter(t, caret_); break;
    }
    anchor_.reset();
    setNeedsDisplay();
}

void UITextField::selectAll() {
    anchor_ = 0;
    caret_ = text_->size();
    setNeedsDisplay();
}

std::optional<std::string> UITextField::copySelection() {
    const auto range = selectedRange();
    if (!range) return std::nullopt;
    return text_->substr(range->first, range->second - range->first);
}

std::optional<std::string> UITextField::cutSelection() {
    auto cut = copySelection();
    if (cut) replaceSelection("");
    return cut;
}

void UITextField::paste(const std::string& text) { replaceSelection(text); }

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
    // Where the text up to a byte offset ends.
    const auto xAt = [&](std::size_t offset) {
        return b.minX() + (offset == 0 ? 0 : NSString(shown.substr(0, offset)).size(a).width);
    };
    ctx->saveGState();
    ctx->clip(bounds());
    if (auto range = selectedRange(); range && isFirstResponder()) {
        UIDarkStyle::tint.withAlphaComponent(0.45).setFill();
        const CGFloat from = xAt(range->first);
        UIBezierPath::rect({from, y, xAt(range->second) - from, size.height}).fill();
    }
    s.draw(CGRect(b.minX(), y, 100000, size.height), a);
    if (isFirstResponder() && !selectedRange()) {
        UIDarkStyle::tint.setFill();
        UIBezierPath::rect({xAt(caret_) + 1, y, 2, size.height}).fill();
    }
    ctx->restoreGState();
}
