#pragma once

#include <memory>

#include "DispatchWorkItem.h"
#include "UIGestureRecognizer.h"

// Recognises one or more taps in a row: each touch lifts near where it went down, and the next tap begins soon
// after and near the first. A drag fails it, so a view can take drags and taps at once.
class UITapGestureRecognizer : public UIGestureRecognizer {
public:
    using UIGestureRecognizer::UIGestureRecognizer;
    ~UITapGestureRecognizer() override;

    int numberOfTapsRequired() const { return tapsRequired_; }
    void setNumberOfTapsRequired(int n) { tapsRequired_ = n < 1 ? 1 : n; }

    // How far a touch may wander and how long between taps, in points and seconds.
    static constexpr double allowableMovement = 10;
    static constexpr double maximumTapGap = 0.35;
    static constexpr double maximumTapDistance = 40;

    void touchesBegan(const UITouchSet& touches, UIEvent& event) override;
    void touchesMoved(const UITouchSet& touches, UIEvent& event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent& event) override;
    void reset() override;

private:
    void fail();
    void cancelTimeout();

    int tapsRequired_ = 1;
    int taps_ = 0;
    CGPoint downAt_;
    CGPoint firstAt_;
    std::shared_ptr<DispatchWorkItem> timeout_;
};
