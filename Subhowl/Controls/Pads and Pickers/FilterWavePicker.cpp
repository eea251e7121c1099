/*
 * Splits its height into three zones that choose 1, 2 or 3 from the top, with 0 for no choice.
 * Touching the zone already chosen clears it.
 */
#include "FilterWavePicker.h"

#include "FilterPickerStyleKit.h"
#include "UITouch.h"

FilterWavePicker::FilterWavePicker(const CGRect& frame) : ValueControl(frame) {
    // The icons are fitted to the bounds, so a size change has to draw them again.
    setContentMode(UIViewContentMode::redraw);
}

FilterWavePicker::FilterWavePicker(const NSCoder& coder) : ValueControl(coder) {
    setUserInteractionEnabled(true);
    setContentMode(UIViewContentMode::redraw);
}

void FilterWavePicker::prepareForInterfaceBuilder() {
    setContentMode(UIViewContentMode::scaleAspectFit);
    setClipsToBounds(true);
}

void FilterWavePicker::touchesBegan(const UITouchSet& touches, UIEvent*) {
    // At height 100, y 20 chooses 1, y 50 chooses 2, y 80 chooses 3 and y 66.5 clears.
    const CGFloat h = bounds().height();
    for (const auto& touch : touches) {
        const CGFloat y = touch->location(this).y;
        const double v = value();
        if (y >= 0 && y < 0.33 * h) touched(v == 1 ? 0 : 1);
        else if (y >= 0.33 * h && y < 0.66 * h) touched(v == 2 ? 0 : 2);
        // Between the middle and the bottom zone, and in the bottom hundredth, the choice clears.
        else if (y >= 0.67 * h && y < 0.99 * h && v != 3) touched(3);
        else touched(0);
    }
}

void FilterWavePicker::draw(const CGRect&) {
    FilterPickerStyleKit::drawFilterIcons(CGRect(0, 0, bounds().width(), bounds().height()),
                                          ResizingBehavior::uniformFit, value());
}
