/*
 * Clears the group's other buttons before NavButton handles the touch, one touch at a time.
 */
#include "TopNavButton.h"

void TopNavButton::touchesBegan(const UITouchSet& touches, UIEvent* event) {
    for (const auto& touch : touches) {
        if (alternates_)
            for (const auto& weak : *alternates_)
                if (auto other = weak.lock()) {
                    // Value and selected state are set separately, so both are cleared here.
                    other->setValue(0);
                    other->setSelected(false);
                }
        NavButton::touchesBegan({touch}, event);
    }
}
