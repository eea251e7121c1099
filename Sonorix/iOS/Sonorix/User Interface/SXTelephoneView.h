#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "NSCoder.h"
#include "UIBezierPath.h"
#include "UIView.h"

namespace SonorixUI {

// A telephone keypad of fixed geometry (drawn for 440 × 782 points, not scaled): twelve round keys, a call and
// a busy button, and a display of the last ten keys pressed. Each key going down and up reaches the callback
// as (key, "down") and (key, "up"); keys are "0"…"9", "*", "#", "CALL" and "BUSY". The hit areas exist from
// the first draw on. Main thread only.
class SXTelephoneView : public UIView {
public:
    using Callback = std::function<void(const std::string& key, const std::string& state)>;

    SXTelephoneView(const CGRect& frame, Callback callback);
    // Not offered: no view, and a log line saying so.
    static std::shared_ptr<SXTelephoneView> make(const NSCoder& coder);

    const std::map<std::string, CGRect>& keyRects() const { return keyRects_; }
    void setKeyRects(std::map<std::string, CGRect> rects) { keyRects_ = std::move(rects); }
    CGRect keyStarRect() const { return keyStarRect_; }
    void setKeyStarRect(CGRect rect) { keyStarRect_ = rect; }
    CGRect keyHashRect() const { return keyHashRect_; }
    void setKeyHashRect(CGRect rect) { keyHashRect_ = rect; }
    const UIBezierPath& callCirclePath() const { return callCirclePath_; }
    void setCallCirclePath(UIBezierPath path) { callCirclePath_ = std::move(path); }
    const UIBezierPath& busyCirclePath() const { return busyCirclePath_; }
    void setBusyCirclePath(UIBezierPath path) { busyCirclePath_ = std::move(path); }
    // Oldest first; always ten entries.
    const std::vector<std::string>& last10Presses() const { return last10Presses_; }
    void setLast10Presses(std::vector<std::string> presses);
    // The key held down; empty when none.
    const std::string& currentKey() const { return currentKey_; }
    void setCurrentKey(std::string key) { currentKey_ = std::move(key); }
    const Callback& callback() const { return callback_; }
    void setCallback(Callback callback) { callback_ = std::move(callback); }

    // Only the first touch counts. A touch over nothing leaves the current key as it was, and a cancelled
    // touch leaves the key pressed: no "up" is sent for it.
    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;

    void draw(const CGRect& rect) override;
    // One key into a 100 × 100 area at the context's origin.
    static void drawKey(const std::string& text, const std::string& numeral, bool isPressed);
    static void drawCenteredKey(const std::string& numeral, bool isPressed);

private:
    std::map<std::string, CGRect> keyRects_;
    CGRect keyStarRect_;
    CGRect keyHashRect_;
    UIBezierPath callCirclePath_;
    UIBezierPath busyCirclePath_;
    std::vector<std::string> last10Presses_ = std::vector<std::string>(10);
    std::string currentKey_;
    Callback callback_;
};

}  // namespace SonorixUI
