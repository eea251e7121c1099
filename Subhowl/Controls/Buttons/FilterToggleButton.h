#pragma once

#include "NSCoder.h"
#include "ValueButton.h"

// Steps through the filter routings 0 → 1 → 2 → 3 → 0 on each touch. Its title follows on the main queue, after
// the callback has run. Made by storyboards only.
class FilterToggleButton : public ValueButton {
public:
    explicit FilterToggleButton(const NSCoder& coder);

    // The normal state's title for the value now.
    void updateTitle();
    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;

private:
    void queueTitleUpdate();
};
