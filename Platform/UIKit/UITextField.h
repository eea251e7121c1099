#pragma once

#include <memory>
#include <optional>
#include <string>

#include "EditableText.h"
#include "NSString.h"
#include "UIControl.h"
#include "UIFont.h"

class UITextField;

class UITextFieldDelegate {
public:
    virtual ~UITextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(UITextField&) { return true; }
    virtual void textFieldDidBeginEditing(UITextField&) {}
    virtual bool textFieldShouldEndEditing(UITextField&) { return true; }
    virtual void textFieldDidEndEditing(UITextField&) {}
    // The return key was pressed.
    virtual bool textFieldShouldReturn(UITextField&) { return true; }
};

// One line of editable text. A touch makes it first responder (keyboard focus) with the caret where it touched
// (focus given otherwise puts it at the end). Typed and pasted text goes in at the caret, in place of the
// selection when there is one, a pasted line break as a space; backspace and Delete remove
// the selection or the character before or after the caret; Home, End, Left and Right move the caret; Ctrl+A
// selects the whole text, which Ctrl+C and Ctrl+X then copy or cut. Return asks the delegate (and sends
// editingDidEndOnExit).
class UITextField : public UIControl {
public:
    explicit UITextField(const CGRect& frame = CGRect::zero());

    std::optional<std::string> text() const { return editing_.text(); }
    void setText(std::optional<std::string> text);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(std::string p) { placeholder_ = std::move(p); setNeedsDisplay(); }
    UIFont font() const { return font_; }
    void setFont(UIFont f) { font_ = f; setNeedsDisplay(); }
    UIColor textColor() const { return textColor_; }
    void setTextColor(UIColor c) { textColor_ = c; setNeedsDisplay(); }
    std::shared_ptr<UITextFieldDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<UITextFieldDelegate> d) { delegate_ = std::move(d); }
    bool isEditing() const { return isFirstResponder(); }

    bool canBecomeFirstResponder() const override { return isEnabled(); }
    bool becomeFirstResponder() override;
    bool canResignFirstResponder() const override;
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    void deleteForward() override;
    void moveCaret(CaretMove move) override;
    void selectAll() override;
    std::optional<std::string> copySelection() override;
    std::optional<std::string> cutSelection() override;
    void paste(const std::string& text) override;
    // The caret's place and the selected range, as byte offsets into the text.
    std::size_t caretOffset() const { return editing_.caretOffset(); }
    std::optional<std::pair<std::size_t, std::size_t>> selectedRange() const { return editing_.selectedRange(); }

    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void draw(const CGRect& rect) override;

protected:
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;

private:
    // After the text changed: redrawn, and the change sent.
    void edited();
    // Drawn as one line, this far in from the left: the text's attributes.
    static constexpr CGFloat textInset = 8;
    NSStringAttributes textAttributes(bool placeholder) const;

    EditableText editing_{true};
    std::string placeholder_;
    UIFont font_;
    UIColor textColor_;
    std::weak_ptr<UITextFieldDelegate> delegate_;
};
