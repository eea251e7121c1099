/*
 * Passes keyboard, focus and touch input on to an EditableText, which holds the text, caret and
 * selection, and paints the result as a single line. Changes made by typing, deleting, cutting and
 * pasting end in edited(), which redraws and sends editingChanged, while setText only redraws. The
 * delegate can refuse both gaining and giving up focus, and hears of each before the matching
 * control event goes out.
 */
#include "UITextField.h"

#include "CGContext.h"
#include "NSString.h"
#include "UIBezierPath.h"
#include "UIDarkStyle.h"
#include "UIGraphics.h"

UITextField::UITextField(const CGRect& frame)
    : UIControl(frame), font_(UIDarkStyle::font(15)), textColor_(UIDarkStyle::text) {
    setBackgroundColor(UIDarkStyle::surface);
    layer().setCornerRadius(5);
}

void UITextField::setText(std::optional<std::string> text) {
    // Like the platform, a field never holds "no text" for long: nil reads back as empty.
    editing_.setText(text.value_or(""));
    setNeedsDisplay();
}

bool UITextField::becomeFirstResponder() {
    // A field that already has focus answers at once, so the delegate isn't asked a second time.
    if (isFirstResponder()) return true;
    if (auto d = delegate(); d && !d->textFieldShouldBeginEditing(*this)) return false;
    return UIControl::becomeFirstResponder();
}

bool UITextField::canResignFirstResponder() const {
    auto d = delegate();
    // With no delegate the field may always give up focus. The cast is needed because the callback
    // takes a non-const field.
    return !d || d->textFieldShouldEndEditing(const_cast<UITextField&>(*this));
}

void UITextField::didBecomeFirstResponder() {
    editing_.placeCaretAtEnd();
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
    // Only a string that is exactly one line break counts as Return, and it leaves the text alone.
    if (text == "\n") {
        // The delegate may drop the last reference to this field, and sendActions still needs it
        // afterwards.
        auto keep = shared_from_this();
        if (auto d = delegate()) d->textFieldShouldReturn(*this);
        sendActions(UIControlEvents::editingDidEndOnExit);
        return;
    }
    editing_.replaceSelection(text);
    edited();
}

void UITextField::edited() {
    setNeedsDisplay();
    sendActions(UIControlEvents::editingChanged);
}

void UITextField::deleteBackward() {
    // No change, no event: editingChanged goes out only when the call returns true.
    if (editing_.deleteBackward()) edited();
}

void UITextField::deleteForward() {
    if (editing_.deleteForward()) edited();
}

void UITextField::moveCaret(CaretMove move) {
    editing_.moveCaret(move);
    setNeedsDisplay();
}

void UITextField::selectAll() {
    editing_.selectAll();
    setNeedsDisplay();
}

std::optional<std::string> UITextField::copySelection() { return editing_.copySelection(); }

std::optional<std::string> UITextField::cutSelection() {
    auto cut = editing_.cutSelection();
    if (cut) edited();
    return cut;
}

// Goes straight to the selection, so a pasted line break is not taken for the Return key as it
// would be in insertText.
void UITextField::paste(const std::string& text) {
    editing_.replaceSelection(text);
    edited();
}

void UITextField::touchesEnded(const UITouchSet& touches, UIEvent* event) {
    // Read before the base class handles the end of the touch, as that can change the tracking
    // state.
    const bool inside = isTouchInside() || isTracking();
    const auto touch = touches.empty() ? nullptr : *touches.begin();
    UIControl::touchesEnded(touches, event);
    // Focus must come before the caret is placed: didBecomeFirstResponder moves the caret to the
    // end and would undo the touched position.
    if (!inside || !becomeFirstResponder() || !touch) return;
    // One line, laid out unwrapped: only the point's x counts.
    const CGFloat x = touch->location(this).x - bounds().minX() - textInset;
    editing_.placeCaret(NSString(editing_.text()).caretOffset({x, 0}, 0, textAttributes(false)));
    setNeedsDisplay();
}

NSStringAttributes UITextField::textAttributes(bool placeholder) const {
    return {font_, placeholder ? UIDarkStyle::placeholder : textColor_,
            NSParagraphStyle{NSTextAlignment::left, NSLineBreakMode::byClipping}};
}

void UITextField::draw(const CGRect&) {
    auto* ctx = UIGraphicsGetCurrentContext();
    if (!ctx) return;
    const CGRect b = bounds().insetBy(textInset, 0);
    const std::string& shown = editing_.text();
    const bool empty = shown.empty();
    const NSStringAttributes a = textAttributes(empty);
    const NSString s(empty ? placeholder_ : shown);
    // An empty field is measured with sample letters, so the caret still gets a full line's
    // height. The line is then centred: 18 points of text in a 30-point field start at y 6.
    const CGSize size = NSString(empty ? std::string("Ag") : shown).size(a);
    const CGFloat y = b.minY() + (b.height() - size.height) / 2;
    // Where the text up to a byte offset ends.
    const auto xAt = [&](std::size_t offset) {
        // Measures the text before the offset, which counts bytes, not characters. Offset 0 needs
        // no measuring and gives the left inset.
        return b.minX() + (offset == 0 ? 0 : NSString(shown.substr(0, offset)).size(a).width);
    };
    ctx->saveGState();
    ctx->clip(bounds());
    // The highlight is painted before the text so that the letters stay on top. It shows only with
    // focus, and the caret further down only when nothing is selected.
    if (auto range = selectedRange(); range && isFirstResponder()) {
        UIDarkStyle::tint.withAlphaComponent(0.45).setFill();
        const CGFloat from = xAt(range->first);
        UIBezierPath::rect({from, y, xAt(range->second) - from, size.height}).fill();
    }
    // The rectangle is far wider than a field so that a long text isn't cut short by it; the clip
    // set above trims it to the bounds.
    s.draw(CGRect(b.minX(), y, 100000, size.height), a);
    if (isFirstResponder() && !selectedRange()) {
        UIDarkStyle::tint.setFill();
        UIBezierPath::rect({xAt(editing_.caretOffset()) + 1, y, 2, size.height}).fill();
    }
    ctx->restoreGState();
}
