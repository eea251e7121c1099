#pragma once

#include <cstdint>
#include <memory>

#include "ModWheelDelegate.h"
#include "UIViewController.h"

class Stepper;
class UIControl;
class UISegmentedControl;

// The mod-wheel and pitch-bend pop-over: the wheel's routing (vibrato or nowhere) and the bend ranges up and
// down in semitones, the lower one shown negative. It writes into the delegate's conductor; the ranges are saved
// with the settings, the routing only with a preset. The main container fills its fields when the segue is
// prepared. Main thread only.
class PopUpMODController : public UIViewController {
public:
    static constexpr double sceneWidth = 380, sceneHeight = 340;
    static constexpr double widestBend = 12;

    struct Outlets {
        std::weak_ptr<UISegmentedControl> modWheelSegment;
        std::weak_ptr<Stepper> bendUpperRangeStepper;
        std::weak_ptr<Stepper> bendLowerRangeStepper;
    };
    void connectOutlets(const Outlets& outlets) { outlets_ = outlets; }
    const Outlets& outlets() const { return outlets_; }

    std::shared_ptr<ModWheelDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ModWheelDelegate> delegate) { delegate_ = std::move(delegate); }
    std::int64_t modWheelDestination() const { return modWheelDestination_; }
    void setModWheelDestination(std::int64_t value) { modWheelDestination_ = value; }
    float pitchBendUpperSemitones() const { return pitchBendUpperSemitones_; }
    void setPitchBendUpperSemitones(float value) { pitchBendUpperSemitones_ = value; }
    float pitchBendLowerSemitones() const { return pitchBendLowerSemitones_; }
    void setPitchBendLowerSemitones(float value) { pitchBendLowerSemitones_ = value; }
    PopUpMODController();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // The routing segments' action.
    virtual void routingValueDidChange(UIControl& sender);
    void upperRangeChanged(double value);
    void lowerRangeChanged(double value);
    void closeButton();

private:
    Outlets outlets_;
    std::weak_ptr<ModWheelDelegate> delegate_;
    std::int64_t modWheelDestination_ = 0;
    float pitchBendUpperSemitones_ = 2.0f;
    float pitchBendLowerSemitones_ = 2.0f;
};
