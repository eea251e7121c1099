/*
 * Repeats showLevel on a timer between start and stop, pulling the amplitude and the meters
 * through the two functions given at construction. Separately, it passes the application's moves
 * to foreground and background on to an observer, whose callbacks decide whether to start or stop
 * a clock.
 */
#include "LevelMeterClock.h"

#include "NotificationCenter.h"
#include "SXValueConversions.h"
#include "Timer.h"
#include "UIApplicationState.h"
#include "VUMeter.h"

LevelMeterClock::~LevelMeterClock() { stop(); }

void LevelMeterClock::start() {
    stop();
    // The timer dies with the clock (stopped in its destructor), so it may call it directly.
    timer_ = Timer::scheduledTimer(interval, true, [this](Timer&) { showLevel(); });
    timer_->fire();
}

void LevelMeterClock::stop() {
    // Does nothing without a timer, so start and the destructor may call it in any state.
    if (timer_) timer_->invalidate();
    timer_.reset();
}

void LevelMeterClock::showLevel() {
    // The cube root lifts quiet levels into view.
    const float level = float(normalized(amplitude_ ? amplitude_() : 0, 0, 1, 3));
    // The meters are asked for anew at each tick; one that is gone comes as null and is skipped.
    for (const auto& meter : meters_ ? meters_() : std::vector<std::shared_ptr<VUMeter>>{}) {
        if (!meter) continue;
        meter->setValue(level);
        meter->setNeedsDisplay();
    }
}

void LevelMeterClock::followApplication(const void* observer, std::function<void()> foreground,
                                        std::function<void()> background) {
    auto& center = NotificationCenter::defaultCenter();
    // Following again replaces the earlier callbacks instead of doubling them.
    center.removeObserver(observer);
    // Posted on the main thread.
    center.addObserver(observer, UIApplicationWillEnterForegroundNotification, nullptr,
                       [foreground = std::move(foreground)](const Notification&) { foreground(); });
    center.addObserver(observer, UIApplicationDidEnterBackgroundNotification, nullptr,
                       [background = std::move(background)](const Notification&) { background(); });
}

void LevelMeterClock::stopFollowingApplication(const void* observer) {
    NotificationCenter::defaultCenter().removeObserver(observer);
}
