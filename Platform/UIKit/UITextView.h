#pragma once

#include <memory>
#include <string>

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

// Several lines of editable text, word-wrapped from the top. A touch makes it first responder when editable;
// return adds a line.
class UITextView : public UIView {
public:
    explicit UITextView(const CGRect& frame = CGRect::zero());

    const std::string& text() const { return text_; }
    void setText(std::string text) { text_ = std::move(text); setNeedsDisplay(); }
    UIFont font() const { return font_; }
    void setFont(UIFont f) { font_ = f; setNeedsDisplay(); }
    UIColor textColor() const { return textColor_; }
    void setTextColor(UIColor c) { textColor_ = c; setNeedsDisplay(); }
    bool isEditable() const { return editable_; }
    void setEditable(bool e);
    std::shared_ptr<UITextViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<UITextViewDelegate> d) { delegate_ = std::move(d); }

    bool canBecomeFirstResponder() const override { return editable_; }
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void draw(const CGRect& rect) override;

protected:
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;

private:
    std::string text_;
    UIFont font_;
    UIColor textColor_;
    bool editable_ = true;
    std::weak_ptr<UITextViewDelegate> delegate_;
};
