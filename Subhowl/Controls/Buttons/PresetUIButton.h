#pragma once

#include "SynthUIButton.h"

// A momentary button: a touch reports the value as it is (0 unless a screen set it) and changes nothing.
class PresetUIButton : public SynthUIButton {
public:
    explicit PresetUIButton(const NSCoder& coder) : SynthUIButton(coder) { refreshBackground(); }

    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;

protected:
    std::optional<UIColor> backgroundFor(double value) const override;
};
