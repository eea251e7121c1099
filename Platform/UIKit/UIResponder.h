#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "CGGeometry.h"

class UITouch;
class UIEvent;
using UITouchSet = std::set<std::shared_ptr<UITouch>>;

// An object in the responder chain: views, view controllers and the application. Touches a responder does not
// handle travel to the next responder (a view's controller, else its superview), as on the platform; overriding
// a touch method without calling the base stops them there.
//
// One responder at a time is the first responder: it takes key input (text fields and text views).
class UIResponder {
public:
    UIResponder() = default;
    virtual ~UIResponder();
    UIResponder(const UIResponder&) = delete;
    UIResponder& operator=(const UIResponder&) = delete;

    virtual UIResponder* nextResponder() const { return nullptr; }

    virtual void touchesBegan(const UITouchSet& touches, UIEvent* event);
    virtual void touchesMoved(const UITouchSet& touches, UIEvent* event);
    virtual void touchesEnded(const UITouchSet& touches, UIEvent* event);
    virtual void touchesCancelled(const UITouchSet& touches, UIEvent* event);
    // A mouse wheel or touchpad scroll over the responder, in points: positive deltas ask for what lies further
    // right and down. A responder that scrolls returns true; the base hands it to the next responder.
    virtual bool scrollWheel(CGFloat deltaX, CGFloat deltaY);

    // MARK: First responder
    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool canResignFirstResponder() const { return true; }
    // Asks the present first responder to resign first; false when either side refuses.
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    bool isFirstResponder() const { return current_ == this; }
    // Stops being first responder even when canResignFirstResponder says no (endEditing(true)).
    void forceResign();
    static UIResponder* currentFirstResponder() { return current_; }

    // MARK: Key input (sent to the first responder)
    virtual void insertText(const std::string&) {}
    virtual void deleteBackward() {}
    // The Delete key: what follows the caret.
    virtual void deleteForward() {}
    // Home, End, Left, Right, Up and Down.
    enum class CaretMove { toStart, toEnd, back, forward, up, down };
    virtual void moveCaret(CaretMove) {}
    // The editing shortcuts: Ctrl+A, Ctrl+C and Ctrl+X (the selected text for the desktop's clipboard, which
    // cutting also removes; none when nothing is selected), and Ctrl+V with the clipboard's text.
    virtual void selectAll() {}
    virtual std::optional<std::string> copySelection() { return std::nullopt; }
    virtual std::optional<std::string> cutSelection() { return std::nullopt; }
    virtual void paste(const std::string&) {}

protected:
    // Called after the responder became or stopped being first responder.
    virtual void didBecomeFirstResponder() {}
    virtual void didResignFirstResponder() {}

private:
    static inline UIResponder* current_ = nullptr;
};
