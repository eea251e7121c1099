#pragma once

#include <memory>
#include <vector>

#include "ControlPanel.h"
#include "LevelMeterClock.h"

class Timer;
class VUMeter;

// A parameter panel with level meters: each time it appears it binds its controls, lets the base show their
// values, and runs its meters at 12 Hz from the instrument's amplitude while it is shown and the application is
// in the foreground.
class MeteredControlPanel : public ControlPanel {
public:
    static constexpr double meterInterval = LevelMeterClock::interval;

    MeteredControlPanel();
    ~MeteredControlPanel() override;

    const std::shared_ptr<Timer>& animationTimer() const { return meterClock_.timer(); }
    // Only for a loaded view in a window; a running timer is stopped first, so there is never more than one.
    void startVUMeterTimer();
    void stopVUMeterTimer();

    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

protected:
    // Gives each control its conductor's parameter, or none without a conductor.
    virtual void bindControls() = 0;
    virtual std::vector<std::shared_ptr<VUMeter>> levelMeters() const = 0;
    // The synth's tracked amplitude; 0 without a conductor.
    virtual double currentAmplitude() const;

private:
    LevelMeterClock meterClock_;
};
