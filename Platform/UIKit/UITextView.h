#pragma once

#include <memory>
#include <optional>
#include <string>

#include "EditableText.h"
#include "NSString.h"
#include "UIFont.h"
#include "UIView.h"

class UITextView;

class UITextViewDelegate {
public:
    virtual ~UITextViewDelegate() = default;
    virtual void textViewDidBeginEditing(UITextView&) {}
    virtual void textViewDidEndEditing(UITextView&) {}
    virtual void textViewDidChange(UITextView&) {}
};

// Several lines of editable text, word-wrapped from the top. A touch makes it first responder when editable, with
// the caret where it touched; the editing keys are a text field's (see UITextField), but Home and End go to the
// start and end of the caret's line, Up and Down move it a line, keeping to where it stood across the lines, and
// return adds a line. A text longer than the view scrolls, by the wheel and by dragging; editing shows the caret.
// The placeholder is drawn, dimmed, only while there is no text: it is never part of the text, so the caret of an
// empty view stands at its start and typing replaces it.
class UITextView : public UIView {
public:
    explicit UITextView(const CGRect& frame = CGRect::zero());

    const std::string& text() const { return editing_.text(); }
    // A new text shows from its start.
    void setText(std::string text);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(std::string p) { placeholder_ = std::move(p); setNeedsDisplay(); }
    UIFont font() const { return font_; }
    void setFont(UIFont f) { font_ = f; setNeedsDisplay(); }
    // How far the text is scrolled up, and the height of the whole text with its margins.
    CGPoint contentOffset() const { return {0, offset_}; }
    CGSize contentSize() const;
    UIColor textColor() const { return textColor_; }
    void setTextColor(UIColor c) { textColor_ = c; setNeedsDisplay(); }
    bool isEditable() const { return editable_; }
    void setEditable(bool e);
    std::shared_ptr<UITextViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<UITextViewDelegate> d) { delegate_ = std::move(d); }

    bool canBecomeFirstResponder() const override { return editable_; }
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    void deleteForward() override;
    void moveCaret(CaretMove move) override;
    void selectAll() override;
    std::optional<std::string> copySelection() override;
    std::optional<std::string> cutSelection() override;
    void paste(const std::string& text) override;
    std::size_t caretOffset() const { return editing_.caretOffset(); }
    std::optional<std::pair<std::size_t, std::size_t>> selectedRange() const { return editing_.selectedRange(); }
    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void touchesCancelled(const UITouchSet& touches, UIEvent* event) override;
    bool scrollWheel(CGFloat deltaX, CGFloat deltaY) override;
    void draw(const CGRect& rect) override;

protected:
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;

private:
    static constexpr CGFloat margin = 6;
    static constexpr CGFloat dragThreshold = 6;
    // The width the text is laid out in.
    CGFloat textWidth() const;
    // Home, End, Up and Down, on the lines as laid out.
    void moveCaretOnLines(CaretMove move);
    // The furthest the text scrolls: none while it fits.
    CGFloat maximumOffset() const;
    void scrollTo(CGFloat offset);
    // Scrolls as little as shows the caret whole.
    void scrollToCaret();
    // After the text changed: the caret shown, and the delegate told.
    void edited();
    NSStringAttributes textAttributes() const;

    EditableText editing_{false};
    CGFloat offset_ = 0;
    std::shared_ptr<UITouch> touch_;
    CGFloat touchStartY_ = 0, offsetAtTouch_ = 0;
    bool dragged_ = false;
    // Where Up and Down aim across lines: the caret's place when the first of them was pressed.
    std::optional<CGFloat> lineMoveX_;
    std::string placeholder_;
    UIFont font_;
    UIColor textColor_;
    bool editable_ = true;
    std::weak_ptr<UITextViewDelegate> delegate_;
};
