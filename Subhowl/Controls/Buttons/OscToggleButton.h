#pragma once

#include "SynthUIButton.h"

// A switch button in slightly lighter greys.
class OscToggleButton : public SynthUIButton {
public:
    explicit OscToggleButton(const NSCoder& coder) : SynthUIButton(coder) { refreshBackground(); }

protected:
    std::optional<UIColor> backgroundFor(double value) const override;
};
