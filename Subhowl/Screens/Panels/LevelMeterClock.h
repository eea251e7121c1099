#pragma once

#include <functional>
#include <memory>
#include <vector>

class Timer;
class VUMeter;

// Drives a screen's level meters at 12 Hz on the main run loop: each tick reads the amplitude once and shows its
// cube root on every meter. The owner starts it when it is shown and in the foreground; it stops when destroyed.
class LevelMeterClock {
public:
    static constexpr double interval = 1.0 / 12.0;
    using Amplitude = std::function<double()>;
    using Meters = std::function<std::vector<std::shared_ptr<VUMeter>>()>;

    LevelMeterClock(Amplitude amplitude, Meters meters) : amplitude_(std::move(amplitude)), meters_(std::move(meters)) {}
    ~LevelMeterClock();
    LevelMeterClock(const LevelMeterClock&) = delete;
    LevelMeterClock& operator=(const LevelMeterClock&) = delete;

    const std::shared_ptr<Timer>& timer() const { return timer_; }
    // A running timer is stopped first, so there is never more than one; the first tick runs at once.
    void start();
    void stop();

    // Calls `foreground` and `background` as the application enters each, for `observer` until it stops following.
    static void followApplication(const void* observer, std::function<void()> foreground, std::function<void()> background);
    static void stopFollowingApplication(const void* observer);

private:
    void showLevel();

    Amplitude amplitude_;
    Meters meters_;
    std::shared_ptr<Timer> timer_;
};
