#pragma once

#include "NSCoder.h"
#include "ValueButton.h"

// The main screen's switch buttons: a touch toggles the value and the selected state, and the background shows
// whether it is on. Made by storyboards only.
class SynthUIButton : public ValueButton {
public:
    explicit SynthUIButton(const NSCoder& coder);

protected:
    std::optional<UIColor> backgroundFor(double value) const override;
};
