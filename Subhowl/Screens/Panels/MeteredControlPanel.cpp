/*
 * Ties the meter clock to the panel's time on screen: it starts on appearing, pauses while the
 * application is in the background and stops on disappearing. At each tick the clock calls back
 * for the amplitude and the derived panel's meters.
 */
#include "MeteredControlPanel.h"

#include "Conductor.h"

MeteredControlPanel::MeteredControlPanel()
    : meterClock_([this] { return currentAmplitude(); }, [this] { return levelMeters(); }) {}

MeteredControlPanel::~MeteredControlPanel() { LevelMeterClock::stopFollowingApplication(this); }

void MeteredControlPanel::viewDidAppear(bool animated) {
    // Before the base, which on the first appearance shows the values of the parameters bound
    // here.
    bindControls();
    ControlPanel::viewDidAppear(animated);
    startVUMeterTimer();
    // The destructor stops following.
    LevelMeterClock::followApplication(this, [this] { startVUMeterTimer(); }, [this] { stopVUMeterTimer(); });
}

void MeteredControlPanel::viewWillDisappear(bool animated) {
    ControlPanel::viewWillDisappear(animated);
    stopVUMeterTimer();
    LevelMeterClock::stopFollowingApplication(this);
}

void MeteredControlPanel::startVUMeterTimer() {
    if (!isViewLoaded() || !view()->window()) return;
    meterClock_.start();
}

void MeteredControlPanel::stopVUMeterTimer() { meterClock_.stop(); }

double MeteredControlPanel::currentAmplitude() const {
    const auto& instrument = conductor();
    return instrument ? instrument->subhowl()->ampTracker()->amplitude() : 0;
}
