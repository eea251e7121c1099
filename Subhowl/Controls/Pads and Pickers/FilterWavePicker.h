#pragma once

#include "ValueControl.h"

// Three filter icons down the view, each a toggle: a touch on the top third selects 1 (or clears a 1 to 0), on the
// middle third 2, on the bottom third 3. The narrow gaps between the zones and the bottom hundredth clear the
// choice to 0.
class FilterWavePicker : public ValueControl {
public:
    explicit FilterWavePicker(const CGRect& frame);
    explicit FilterWavePicker(const NSCoder& coder);

    static constexpr bool requiresConstraintBasedLayout() { return true; }
    // The layout editor's preview: aspect fit, clipped.
    void prepareForInterfaceBuilder();

    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void draw(const CGRect& rect) override;
};
