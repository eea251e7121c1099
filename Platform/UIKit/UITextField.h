#pragma once

#include <memory>
#include <optional>
#include <string>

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

// One line of editable text. A touch makes it first responder (keyboard focus) with the caret at the end. Typed
// and pasted text goes in at the caret, in place of the selection when there is one; backspace and Delete remove
// the selection or the character before or after the caret; Home, End, Left and Right move the caret; Ctrl+A
// selects the whole text, which Ctrl+C and Ctrl+X then copy or cut. Return asks the delegate (and sends
// editingDidEndOnExit).
class UITextField : public UIControl {
public:
    explicit UITextField(const CGRect& frame = CGRect::zero());

    std::optional<std::string> text() const { return text_; }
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
    std::size_t caretOffset() const { return caret_; }
    std::optional<std::pair<std::size_t, std::size_t>> selectedRange() const;

    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void draw(const CGRect& rect) override;

protected:
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;

private:
    // Puts `text` (its line breaks left out) in place of the selection, or at the caret.
    void replaceSelection(const std::string& text);

    std::optional<std::string> text_ = std::string();
    std::size_t caret_ = 0;
    std::optional<std::size_t> anchor_;  // the selection's other end
    std::string placeholder_;
    UIFont font_;
    UIColor textColor_;
    std::weak_ptr<UITextFieldDelegate> delegate_;
};

// Drops the last UTF-8 character of `s`.
void eraseLastCharacter(std::string& s);
