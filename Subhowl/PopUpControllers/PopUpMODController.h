#pragma once

#include <cstdint>
#include <memory>

#include "ModWheelDelegate.h"
#include "UIViewController.h"

// The mod-wheel and pitch-bend pop-over: the wheel's routing and the bend ranges (the lower one negative). The main container fills its fields when the segue is prepared.
class PopUpMODController : public UIViewController {
public:
    static constexpr double sceneWidth = 380, sceneHeight = 340;

    std::shared_ptr<ModWheelDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ModWheelDelegate> delegate) { delegate_ = std::move(delegate); }
    std::int64_t modWheelDestination() const { return modWheelDestination_; }
    void setModWheelDestination(std::int64_t value) { modWheelDestination_ = value; }
    float pitchBendUpperSemitones() const { return pitchBendUpperSemitones_; }
    void setPitchBendUpperSemitones(float value) { pitchBendUpperSemitones_ = value; }
    float pitchBendLowerSemitones() const { return pitchBendLowerSemitones_; }
    void setPitchBendLowerSemitones(float value) { pitchBendLowerSemitones_ = value; }
    PopUpMODController();

private:
    std::weak_ptr<ModWheelDelegate> delegate_;
    std::int64_t modWheelDestination_ = 0;
    float pitchBendUpperSemitones_ = 2.0f;
    float pitchBendLowerSemitones_ = 2.0f;
};
