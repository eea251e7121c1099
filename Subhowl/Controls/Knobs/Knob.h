#pragma once

#include <functional>
#include <memory>

#include "ClosedRange.h"
#include "ControlCallback.h"
#include "NSCoder.h"
#include "UIView.h"

class UITapGestureRecognizer;

// The touch and value logic of a rotary control: a drag on either axis moves the normalized position `knobValue`
// (right and up increase), from which `value` follows in `range` through `taper`; a double tap returns to
// `presetKnobValue`. Each drag step and double tap reports `value` through the callback; touching down or
// lifting alone reports nothing. The subclasses draw. Main thread only.
class Knob : public UIView, public ControlCallback {
public:
    // Made in code: no double-tap recognizer and no indicator ring.
    explicit Knob(const CGRect& frame);
    // Made by a storyboard: user interaction on, the hidden indicator ring, and a double tap back to the preset.
    explicit Knob(const NSCoder& coder);
    ~Knob() override;

    static constexpr bool requiresConstraintBasedLayout() { return true; }
    // The layout editor's preview: aspect fit, clipped.
    void prepareForInterfaceBuilder();

    double taper() const { return taper_; }
    void setTaper(double taper) { taper_ = taper; }
    const ClosedRange<double>& range() const { return range_; }
    void setRange(ClosedRange<double> range) { range_ = range; }
    double value() const { return value_; }
    CGFloat knobValue() const { return knobValue_; }
    // Shows a position set from outside (a parameter change); redraws, and `value` follows. Reports nothing.
    void setKnobValue(CGFloat knobValue);
    CGFloat knobSensitivity() const { return knobSensitivity_; }
    void setKnobSensitivity(CGFloat sensitivity) { knobSensitivity_ = sensitivity; }
    // The finger's location at the previous touch event, shared by every finger on the knob.
    CGFloat lastX() const { return lastX_; }
    CGFloat lastY() const { return lastY_; }
    CGFloat originKnobValue() const { return originKnobValue_; }
    // Where a double tap returns to; written by the screens when a preset loads.
    CGFloat presetKnobValue() const { return presetKnobValue_; }
    void setPresetKnobValue(CGFloat value) { presetKnobValue_ = value; }
    // A ring that nothing shows; made only by the storyboard initialiser.
    const std::shared_ptr<UIView>& lfoIndicator() const { return lfoIndicator_; }
    const std::shared_ptr<UITapGestureRecognizer>& doubleTapRecognizer() const { return doubleTap_; }

    void applyDrag(CGFloat x, CGFloat y);
    void doubleTapped();

    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved(const UITouchSet& touches, UIEvent* event) override;

private:
    double valueOf(CGFloat knobValue) const;

    double taper_ = 1;
    ClosedRange<double> range_{0, 1};
    double value_ = 0;
    CGFloat knobValue_ = 0;
    CGFloat knobSensitivity_ = 0.005;
    CGFloat lastX_ = 0, lastY_ = 0;
    CGFloat originKnobValue_ = 0;
    CGFloat presetKnobValue_ = 0;
    std::shared_ptr<UIView> lfoIndicator_;
    std::shared_ptr<UITapGestureRecognizer> doubleTap_;
    // Lets the double-tap action reach this knob only while it exists: the recognizer may outlive it in the
    // window's list of a touch still down.
    std::shared_ptr<Knob*> self_ = std::make_shared<Knob*>(this);
};
