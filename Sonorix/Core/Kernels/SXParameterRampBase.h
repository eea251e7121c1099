#pragma once

#include <cstdint>

// One ramped kernel parameter, held by value in its kernel. The caller's thread sets a target; the render
// thread advances the ramp with valueAtSample, which starts a new ramp from wherever the value is when it
// first sees a changed target.
class SXParameterRampBase {
public:
    SXParameterRampBase() = default;
    // Every value at the parameter's default, 10000 samples long.
    explicit SXParameterRampBase(float defaultValue)
        : pendingTarget(defaultValue), target(defaultValue), value(defaultValue), startValue(defaultValue) {}
    virtual ~SXParameterRampBase() = default;

    // Sets value for a time inside the running ramp.
    virtual void computeValue(int64_t time) = 0;

    // Advances the ramp to the time and returns the value. Render thread.
    float valueAtSample(int64_t time) {
        if (pendingTarget != target) {
            target = pendingTarget;
            startSample = time;
            startValue = value;
        }
        if (value == target) return value;
        const int64_t elapsed = time - startSample;
        if (elapsed >= 0 && elapsed < durationInSamples) {
            computeValue(time);
            return value;
        }
        value = target;
        startSample = 0;
        return value;
    }

    // Immediate sets the value too, so that no ramp runs.
    void setTarget(float newTarget, bool immediate) {
        pendingTarget = newTarget;
        if (immediate) {
            target = newTarget;
            value = newTarget;
            startValue = newTarget;
        }
    }
    void setDurationInSamples(int64_t samples) { durationInSamples = samples; }

    float getPendingTarget() const { return pendingTarget; }
    float getTarget() const { return target; }
    float getValue() const { return value; }
    float getStartValue() const { return startValue; }
    int64_t getDurationInSamples() const { return durationInSamples; }
    int64_t getStartSample() const { return startSample; }
    int32_t getRampType() const { return rampType; }
    void setRampType(int32_t type) { rampType = type; }

protected:
    float pendingTarget = 0;
    float target = 0;
    float value = 0;
    float startValue = 0;
    int64_t durationInSamples = 10000;
    int64_t startSample = 0;
    int32_t rampType = 0;
};
