/*
 * Turns a finger's x into a choice of 0 to 3 through touched(), and passes that choice to the kit
 * as a fraction.
 */
#include "LFOWavePicker.h"

#include "LFOPickerStyleKit.h"
#include "UITouch.h"

void LFOWavePicker::touchesBegan(const UITouchSet& touches, UIEvent*) {
    const CGFloat w = bounds().width();
    for (const auto& touch : touches) {
        const CGFloat x = touch->location(this).x;
        if (x >= 0 && x < w / 4) touched(0);
        else if (x >= w / 4 && x < w / 2) touched(1);
        else if (x >= w / 2 && x < 3 * w / 4) touched(2);
        else touched(3);
    }
}

void LFOWavePicker::draw(const CGRect&) {
    // Maps the choice onto 0 ... 1 for the kit: 1 gives about 0.33, 3 gives 1.
    LFOPickerStyleKit::drawLFOWaveformPicker(CGRect(0, 0, bounds().width(), bounds().height()), CGFloat(value() / 3));
}
