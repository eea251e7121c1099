#pragma once

#include "Knob.h"

// A knob painted by the flat knob kit, fitted into its bounds.
class FlatKnob : public Knob {
public:
    using Knob::Knob;

    void draw(const CGRect& rect) override;
};
