#pragma once

#include <memory>

#include "UIResponder.h"

class UIView;
class UIGestureRecognizer;

// The touches of one moment: every touch on the screen with its phase (a cancelled touch shows cancelled).
class UIEvent {
public:
    UIEvent(UITouchSet allTouches, double timestamp) : all_(std::move(allTouches)), timestamp_(timestamp) {}

    const UITouchSet& allTouches() const { return all_; }
    // The touches that began in `view`.
    UITouchSet touches(const UIView& view) const;
    UITouchSet touches(const UIGestureRecognizer& recognizer) const;
    double timestamp() const { return timestamp_; }

private:
    UITouchSet all_;
    double timestamp_;
};
