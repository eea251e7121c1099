#pragma once

#include <functional>
#include <memory>

#include "ClosedRange.h"
#include "ControlCallback.h"
#include "NSCoder.h"
#include "TouchPoint.h"
#include "UIView.h"

// A vertical touch pad (the main screen's pitch-bend and mod-wheel pads): the finger's height gives
// `verticalValue` (bottom edge the lower bound, top edge the upper), reported while the finger is down; a marker
// follows the finger. Lifting the finger, or losing the touch to the system, ends with the completion handler
// (value, true, false); an animated reset ends with (value, true, true). Main thread only.
class SXVerticalPad : public UIView, public ControlCallback {
public:
    using CompletionHandler = std::function<void(double value, bool, bool)>;

    // Made in code: no marker.
    explicit SXVerticalPad(const CGRect& frame);
    // Made by a storyboard: with the marker, centred.
    explicit SXVerticalPad(const NSCoder& coder);

    const CompletionHandler& completionHandler() const { return completionHandler_; }
    void setCompletionHandler(CompletionHandler handler) {
        completionHandler_ = handler ? std::move(handler) : [](double, bool, bool) {};
    }
    const ClosedRange<double>& verticalRange() const { return verticalRange_; }
    // Recomputes `y` from the value (without limiting it).
    void setVerticalRange(ClosedRange<double> range);
    double verticalTaper() const { return verticalTaper_; }
    void setVerticalTaper(double taper) { verticalTaper_ = taper; }
    double verticalValue() const { return verticalValue_; }
    // Limited to the range; `y` follows. The screens set it too, to show incoming MIDI.
    void setVerticalValue(double value);
    // The finger's normalized height: 0 at the bottom edge, 1 at the top.
    CGFloat y() const { return y_; }
    // The x given to the last reset; nothing reads it.
    CGFloat x() const { return x_; }
    CGFloat centerPointX() const { return centerPointX_; }
    void setCenterPointX(CGFloat x) { centerPointX_ = x; }
    CGFloat yVisualAdjust() const { return yVisualAdjust_; }
    void setYVisualAdjust(CGFloat adjust) { yVisualAdjust_ = adjust; }
    const std::shared_ptr<TouchPoint>& touchPointView() const { return touchPointView_; }

    // The finger at height `touchY` in the pad's points.
    void setVerticalValueFromTouch(CGFloat touchY, bool isFirstTouch);
    // Moves the marker back to the normalized height y over 0.05 s, then takes that value.
    void resetToPosition(CGFloat x, CGFloat y);

    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void touchesCancelled(const UITouchSet& touches, UIEvent* event) override;

private:
    CompletionHandler completionHandler_ = [](double, bool, bool) {};
    ClosedRange<double> verticalRange_{0, 1};
    double verticalTaper_ = 1;
    double verticalValue_ = 0;
    CGFloat y_ = 0;
    CGFloat x_ = 0;
    CGFloat centerPointX_ = 0;
    CGFloat yVisualAdjust_ = 6;
    std::shared_ptr<TouchPoint> touchPointView_;
};
