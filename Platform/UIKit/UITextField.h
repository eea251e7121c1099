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

// One line of editable text. A touch makes it first responder (keyboard focus); typed text is appended at the
// end, backspace removes the last character, return asks the delegate (and sends editingDidEndOnExit).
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

    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void draw(const CGRect& rect) override;

protected:
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;

private:
    std::optional<std::string> text_ = std::string();
    std::string placeholder_;
    UIFont font_;
    UIColor textColor_;
    std::weak_ptr<UITextFieldDelegate> delegate_;
};

// Drops the last UTF-8 character of `s`.
void eraseLastCharacter(std::string& s);
