#include "ParameterRamper.h"

#include "AUArrivalCount.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

// Frames a ramp runs after skipping `offset` of them. An offset at or beyond the ramp's length ends the ramp
// at once rather than wrapping to a count of billions.
uint32_t framesAfterOffset(uint32_t frames, uint32_t offset) { return frames > offset ? frames - offset : 0; }

}  // namespace

ParameterRamper::ParameterRamper(float value) : data(std::make_unique<InternalData>()) {
    data->uiValue.store(value, kRelaxed);
    data->startValue = value;
    data->goal = value;
}

void ParameterRamper::setImmediate(float value) {
    data->uiValue.store(value, kRelaxed);
    data->startValue = value;
    data->goal = value;
    data->samplesRemaining = 0;
}

void ParameterRamper::init() {
    const float value = data->uiValue.load(kRelaxed);
    data->startValue = value;
    data->goal = value;
    data->samplesRemaining = 0;
}

void ParameterRamper::reset() {
    data->updateCounter = 0;
    data->changeCounter.store(0, std::memory_order_release);
}

void ParameterRamper::noteChange() {
    data->changeCounter.fetch_add(1, std::memory_order_acq_rel);
    AUArrivalCount::noteArrival();  // a resting graph asks the kernel again
}

void ParameterRamper::setTaper(float taper) {
    data->taper.store(taper, kRelaxed);
    noteChange();
}

void ParameterRamper::setSkew(float skew) {
    data->skew.store(std::clamp(skew, 0.0f, 1.0f), kRelaxed);
    noteChange();
}

void ParameterRamper::setOffset(uint32_t offset) {
    data->offset.store(offset, kRelaxed);
    noteChange();
}

void ParameterRamper::setUIValue(float value) {
    data->uiValue.store(value, kRelaxed);
    noteChange();
}

void ParameterRamper::dezipperCheck(uint32_t rampFrames) {
    const int32_t changes = data->changeCounter.load(std::memory_order_acquire);
    if (changes == data->updateCounter) return;
    data->updateCounter = changes;
    const float value = data->uiValue.load(kRelaxed);
    data->startValue = value;
    data->goal = value;
    if (rampFrames > 0) {
        data->duration = rampFrames;
        data->samplesRemaining = framesAfterOffset(rampFrames, data->offset.load(kRelaxed));
    } else {
        data->samplesRemaining = 0;
    }
}

void ParameterRamper::startRamp(float value, uint32_t frames) {
    if (frames == 0) {
        setImmediate(value);
        return;
    }
    // From the value reached: a ramp that interrupts another goes on from where that one has got to.
    data->startValue = get();
    data->uiValue.store(value, kRelaxed);
    data->goal = value;
    data->duration = frames;
    data->samplesRemaining = framesAfterOffset(frames, data->offset.load(kRelaxed));
}

float ParameterRamper::get() const {
    // No ramp has ever run (start and goal are equal): the division below would be 0 / 0.
    if (data->duration == 0) return data->goal;
    const float t = float(data->duration - data->samplesRemaining) / float(data->duration);
    const float p = std::fabs(data->taper.load(kRelaxed));
    const float skew = data->skew.load(kRelaxed);
    const float a = data->startValue + (data->goal - data->startValue) * std::pow(t, p);
    const float b = float(double(data->startValue) + (double(data->goal) - double(data->startValue)) *
                                                         (1.0 - std::pow(std::fabs(double(t) - 1.0), 1.0 / double(p))));
    return (1.0f - skew) * a + skew * b;
}

float ParameterRamper::getAndStep() {
    if (data->samplesRemaining == 0) return data->goal;
    const float value = get();
    --data->samplesRemaining;
    return value;
}
