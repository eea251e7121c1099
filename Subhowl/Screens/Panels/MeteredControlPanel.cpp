#include "MeteredControlPanel.h"

#include "Conductor.h"
#include "NotificationCenter.h"
#include "SXValueConversions.h"
#include "Timer.h"
#include "UIApplicationState.h"
#include "VUMeter.h"

MeteredControlPanel::~MeteredControlPanel() {
    NotificationCenter::defaultCenter().removeObserver(this);
    if (animationTimer_) animationTimer_->invalidate();
}

void MeteredControlPanel::viewDidAppear(bool animated) {
    bindControls();
    ControlPanel::viewDidAppear(animated);
    startVUMeterTimer();
    auto& center = NotificationCenter::defaultCenter();
    center.removeObserver(this);
    // Posted on the main thread; the destructor removes the observers.
    center.addObserver(this, UIApplicationWillEnterForegroundNotification, nullptr,
                       [this](const Notification&) { startVUMeterTimer(); });
    center.addObserver(this, UIApplicationDidEnterBackgroundNotification, nullptr,
                       [this](const Notification&) { stopVUMeterTimer(); });
}

void MeteredControlPanel::viewWillDisappear(bool animated) {
    ControlPanel::viewWillDisappear(animated);
    stopVUMeterTimer();
    NotificationCenter::defaultCenter().removeObserver(this);
}

void MeteredControlPanel::startVUMeterTimer() {
    if (!isViewLoaded() || !view()->window()) return;
    stopVUMeterTimer();
    std::weak_ptr<UIViewController> weak = weak_from_this();
    animationTimer_ = Timer::scheduledTimer(meterInterval, true, [weak](Timer&) {
        if (auto self = std::static_pointer_cast<MeteredControlPanel>(weak.lock())) self->showLevel();
    });
    animationTimer_->fire();
}

void MeteredControlPanel::stopVUMeterTimer() {
    if (animationTimer_) animationTimer_->invalidate();
    animationTimer_.reset();
}

double MeteredControlPanel::currentAmplitude() const {
    const auto& instrument = conductor();
    return instrument ? instrument->subhowl()->ampTracker()->amplitude() : 0;
}

void MeteredControlPanel::showLevel() {
    const double amplitude = currentAmplitude();
    // The cube root lifts quiet levels into view.
    const float level = float(normalized(amplitude, 0, 1, 3));
    for (const auto& meter : levelMeters()) {
        if (!meter) continue;
        meter->setValue(level);
        meter->setNeedsDisplay();
    }
}
