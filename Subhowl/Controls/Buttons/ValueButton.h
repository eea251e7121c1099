#pragma once

#include <optional>

#include "ControlCallback.h"
#include "UIButton.h"

// The platform-button family's common ground: a numeric value reported through a callback, and a background that
// follows the value where the button has one. Touches are handled here (each touch toggles, unless a subclass says
// otherwise) without passing them on, so the platform's own highlighting and button actions do not run.
class ValueButton : public UIButton, public ControlCallback {
public:
    explicit ValueButton(const CGRect& frame) : UIButton(frame) {}

    double value() const { return value_; }
    // The background follows.
    void setValue(double value);

    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;

protected:
    // The background for a value; none leaves the background alone.
    virtual std::optional<UIColor> backgroundFor(double) const { return std::nullopt; }
    void refreshBackground();
    // Off becomes on, anything else off; the selected state follows; redraw; report.
    void toggle();
    // The storyboard's look: clipped, rounded, with a border.
    void applyFramedLook(CGFloat cornerRadius, CGFloat borderWidth);

private:
    double value_ = 0;
};
