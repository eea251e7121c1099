#pragma once

#include "ValueControl.h"

// Four waveform icons across: a touch selects the quarter of the width under the finger (0 ... 3).
class LFOWavePicker : public ValueControl {
public:
    using ValueControl::ValueControl;

    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void draw(const CGRect& rect) override;
};
