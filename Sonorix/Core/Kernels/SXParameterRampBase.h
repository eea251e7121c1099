#pragma once

#include "AUArrivalCount.h"

#include <atomic>
#include <cstdint>

// One ramped kernel parameter, held by value in its kernel. Any thread sets the target, the ramp's length and
// its type (each a single value, an atomic the render thread reads); the render thread advances the ramp with
// valueAtSample, which starts a new ramp from wherever the value is when it first sees a changed target, and
// publishes the target it took over for any thread to read (getTarget). Jumping straight to a value moves the
// render thread's own state: a kernel does it through its hand-off (SXDSPBase::setRampTarget), never from
// another thread while a render runs.
class SXParameterRampBase {
public:
    SXParameterRampBase() = default;
    // Every value at the parameter's default, 10000 samples long.
    explicit SXParameterRampBase(float defaultValue)
        : pendingTarget(defaultValue), target(defaultValue), value(defaultValue), startValue(defaultValue) {}
    virtual ~SXParameterRampBase() = default;
    SXParameterRampBase(const SXParameterRampBase&) = delete;
    SXParameterRampBase& operator=(const SXParameterRampBase&) = delete;

    // Sets value for a time inside the running ramp.
    virtual void computeValue(int64_t time) = 0;

    // Advances the ramp to the time and returns the value. Render thread.
    float valueAtSample(int64_t time) {
        takeRequestedJump();
        const float pending = pendingTarget.load(std::memory_order_relaxed);
        if (pending != getTarget()) {
            target.store(pending, std::memory_order_relaxed);
            startSample = time;
            startValue = value;
        }
        if (value == pending) return value;
        const int64_t elapsed = time - startSample;
        if (elapsed >= 0 && elapsed < getDurationInSamples()) {
            computeValue(time);
            return value;
        }
        value = pending;
        startSample = 0;
        return value;
    }

    // Any thread: the ramp glides to the target from the next time it is stepped. Immediate also jumps there
    // (see jumpTo): only where no render runs.
    void setTarget(float newTarget, bool immediate) {
        pendingTarget.store(newTarget, std::memory_order_relaxed);
        if (immediate) jumpTo(newTarget);
        AUArrivalCount::noteArrival();  // the ramp may no longer be settled: a resting graph asks again
    }
    // The render thread (or any thread while none renders): value, target and start become the value at
    // once, so that no ramp runs. The pending target is left alone, so that a target set after the jump was
    // asked for still glides from it.
    void jumpTo(float newValue) {
        target.store(newValue, std::memory_order_relaxed);
        value = newValue;
        startValue = newValue;
    }
    // Any thread, while a render may run: the render thread jumps to the value before its next step. Only
    // the latest value asked for is kept, so that no jump is ever lost to a full queue.
    void requestJump(float newValue) {
        requestedJump.store(newValue, std::memory_order_relaxed);
        jumpRequested.store(true, std::memory_order_release);
        AUArrivalCount::noteArrival();
    }
    // The render thread (or any thread while none renders): makes the jump last asked for, if any.
    void takeRequestedJump() {
        if (jumpRequested.load(std::memory_order_relaxed) && jumpRequested.exchange(false, std::memory_order_acquire))
            jumpTo(requestedJump.load(std::memory_order_relaxed));
    }
    void setDurationInSamples(int64_t samples) { durationInSamples.store(samples, std::memory_order_relaxed); }

    // Any thread: what was last asked for, and the target the render thread has taken over (the one before
    // until its next step).
    float getPendingTarget() const { return pendingTarget.load(std::memory_order_relaxed); }
    float getTarget() const { return target.load(std::memory_order_relaxed); }
    int64_t getDurationInSamples() const { return durationInSamples.load(std::memory_order_relaxed); }
    int32_t getRampType() const { return rampType.load(std::memory_order_relaxed); }
    void setRampType(int32_t type) { rampType.store(type, std::memory_order_relaxed); }

    // Render thread: no ramp runs and none is asked for, so stepping changes nothing.
    bool isSettled() const {
        const float pending = pendingTarget.load(std::memory_order_relaxed);
        return value == pending && getTarget() == pending;
    }

    // Render thread: settled with no jump asked for, so that valueAtSample changes nothing now.
    bool isStill() const { return !jumpRequested.load(std::memory_order_relaxed) && isSettled(); }

    // The render thread's state; read it from elsewhere only while no render runs.
    float getValue() const { return value; }
    float getStartValue() const { return startValue; }
    int64_t getStartSample() const { return startSample; }

protected:
    std::atomic<float> pendingTarget{0};
    std::atomic<float> target{0};
    float value = 0;
    float startValue = 0;
    std::atomic<int64_t> durationInSamples{10000};
    int64_t startSample = 0;
    std::atomic<int32_t> rampType{0};
    std::atomic<float> requestedJump{0};
    std::atomic<bool> jumpRequested{false};
};
