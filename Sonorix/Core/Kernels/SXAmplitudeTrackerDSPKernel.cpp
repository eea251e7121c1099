#include "SXAmplitudeTrackerDSPKernel.h"

#include <algorithm>
#include <cmath>
#include <utility>

SXAmplitudeTrackerDSPKernel::~SXAmplitudeTrackerDSPKernel() {
    destroyRMS();
    delete thresholdCallback;
}

void SXAmplitudeTrackerDSPKernel::setThresholdCallback(std::function<void(bool)> callback) {
    handOff().freeRetired();
    auto* fresh = new std::function<void(bool)>(std::move(callback));
    const bool taken = handOff().perform([this, fresh] { handOff().retire(std::exchange(thresholdCallback, fresh)); });
    if (!taken) delete fresh;
    handOff().freeRetired();
}

void SXAmplitudeTrackerDSPKernel::init(int32_t channelCount, double rate) {
    SXSoundpipeKernel::init(channelCount, rate);
    // A second init (render resources allocated after set-up) replaces the followers instead of leaking them.
    destroyRMS();
    for (sp_rms** rms : {&leftRMS, &rightRMS}) {
        if (sp_rms_create(rms) != SP_OK) continue;
        (*rms)->ihp = halfPowerPoint;
        sp_rms_init(sp, *rms);
    }
}

void SXAmplitudeTrackerDSPKernel::destroyRMS() {
    if (leftRMS) sp_rms_destroy(&leftRMS);
    if (rightRMS) sp_rms_destroy(&rightRMS);
}

void SXAmplitudeTrackerDSPKernel::process(uint32_t frameCount, uint32_t bufferOffset) {
    const bool measuring = started.load(std::memory_order_relaxed);
    const int32_t currentMode = mode.load(std::memory_order_relaxed);
    // Never past the buffers the lists hold; a channel they lack measures 0.
    int32_t usable = 0;
    if (inBufferListPtr && outBufferListPtr)
        usable = std::min({channels, int32_t(inBufferListPtr->mNumberBuffers), int32_t(outBufferListPtr->mNumberBuffers)});

    for (int32_t channel = 0; channel < channels; ++channel) {
        float level = 0;
        if (channel < usable) {
            const float* in = static_cast<const float*>(inBufferListPtr->mBuffers[channel].mData) + bufferOffset;
            float* out = static_cast<float*>(outBufferListPtr->mBuffers[channel].mData) + bufferOffset;
            sp_rms* rms = channel == 0 ? leftRMS : channel == 1 ? rightRMS : nullptr;
            for (uint32_t frame = 0; frame < frameCount; ++frame) {
                float x = in[frame];
                if (measuring) {
                    if (currentMode == 0 || currentMode == 1) {
                        float value = 0;
                        if (rms) sp_rms_compute(sp, rms, &x, &value);
                        level = currentMode == 0 ? value : std::max(level, value);
                    } else if (currentMode == 2) {
                        level = std::max(level, std::fabs(x));
                    }
                }
                out[frame] = x;  // the signal passes unchanged
            }
        }
        if (channel == 0) leftAmplitude_.store(level, std::memory_order_relaxed);
        if (channel == 1) rightAmplitude_.store(level, std::memory_order_relaxed);
    }
    reportThreshold();
}

bool SXAmplitudeTrackerDSPKernel::isAtRest() const {
    if ((leftRMS && leftRMS->prvq != 0) || (rightRMS && rightRMS->prvq != 0)) return false;
    if (leftAmplitude() != 0 || rightAmplitude() != 0) return false;
    // A level of 0 must not cross the threshold either way.
    return !isAboveThreshold && !(0.0 > double(threshold.load(std::memory_order_relaxed)) * 1.05);
}

void SXAmplitudeTrackerDSPKernel::reportThreshold() {
    const double mean = (double(leftAmplitude()) + double(rightAmplitude())) * 0.5;
    const double t = threshold.load(std::memory_order_relaxed);
    if (!isAboveThreshold && mean > t * 1.05) {
        isAboveThreshold = true;
        if (thresholdCallback && *thresholdCallback) (*thresholdCallback)(true);
    } else if (isAboveThreshold && mean < t * 0.95) {
        isAboveThreshold = false;
        if (thresholdCallback && *thresholdCallback) (*thresholdCallback)(false);
    }
}
