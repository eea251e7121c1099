#pragma once

#include "NSCoder.h"
#include "ValueButton.h"

// A navigation button: a touch toggles it; the background shows whether it is on.
class NavButton : public ValueButton {
public:
    // Fields only.
    explicit NavButton(const CGRect& frame) : ValueButton(frame) {}
    // Clipped, rounded 4, with a border.
    explicit NavButton(const NSCoder& coder);

protected:
    std::optional<UIColor> backgroundFor(double value) const override;
};
