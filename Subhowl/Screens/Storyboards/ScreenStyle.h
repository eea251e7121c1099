#pragma once

#include <string>

#include "UIColor.h"
#include "UIFont.h"

// The screens' own look: a dark ground, a warm display, light captions.
struct ScreenStyle {
    static constexpr UIColor ground() { return UIColor::white(0.09, 1); }
    static constexpr UIColor bar() { return UIColor::white(0.05, 1); }
    static constexpr UIColor panel() { return UIColor::white(0.12, 1); }
    static constexpr UIColor padGround() { return UIColor::white(0.15, 1); }
    static constexpr UIColor display() { return UIColor::white(0.01, 1); }
    static constexpr UIColor displayText() { return {1.0, 0.63, 0.2, 1}; }
    static constexpr UIColor caption() { return UIColor::white(0.82, 1); }
    static constexpr UIColor dimCaption() { return UIColor::white(0.42, 1); }

    static UIFont captionFont(double size) { return *UIFont::make("AvenirNextCondensed-Regular", size); }
    // Captions at a phone's small sizes, where the condensed face's letters run together ("rn" reads "m").
    static UIFont smallCaptionFont(double size) { return *UIFont::make("AvenirNext-Regular", size); }
    static UIFont displayFont(double size) { return *UIFont::make("AvenirNextCondensed-DemiBold", size); }
    static UIFont titleFont(double size) { return *UIFont::make("AvenirNext-Bold", size); }
};
