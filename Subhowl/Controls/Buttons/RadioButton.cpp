/*
 * Keeps selection and value in step by setting both in setSelected(), which a touch calls on the
 * rest of the group first and then on this button.
 */
#include "RadioButton.h"

#include "ControlColor.h"

void RadioButton::awakeFromNib() {
    layer().setCornerRadius(14);
    layer().setBorderWidth(2);
    layer().setBorderColor(rgb255(17, 17, 17).cgColor());
    setClipsToBounds(true);
}

void RadioButton::setSelected(bool selected) {
    UIButton::setSelected(selected);
    setValue(selected ? 1 : 0);
    setNeedsDisplay();
}

void RadioButton::touchesBegan(const UITouchSet& touches, UIEvent* event) {
    for (const auto& touch : touches) {
        if (alternates_)
            for (const auto& weak : *alternates_)
                if (auto other = weak.lock(); other && other.get() != this) other->setSelected(false);
        // Calls the platform button directly, bypassing the handling in ValueButton.
        UIButton::touchesBegan({touch}, event);
        // Touching the selected button deselects it, which leaves the group with none selected and
        // reports 0.
        setSelected(!isSelected());
        report(value());
    }
}

std::optional<UIColor> RadioButton::backgroundFor(double value) const {
    return value == 1 ? rgb255(78, 78, 83) : rgb255(51, 51, 56);
}
