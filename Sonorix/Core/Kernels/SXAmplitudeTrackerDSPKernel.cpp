#include "SXAmplitudeTrackerDSPKernel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

SXAmplitudeTrackerDSPKernel::~SXAmplitudeTrackerDSPKernel() {
    destroyRMS();
    delete thresholdCallback;
}

void SXAmplitudeTrackerDSPKernel::setThresholdCallback(std::function<void(bool)> callback) {
    handOff().freeRetired();
    auto* fresh = new std::function<void(bool)>(std::move(callback));
    handOff().performRetiring([this, fresh] { handOff().retire(std::exchange(thresholdCallback, fresh)); });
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

namespace {

// One RMS follower over a block, its coefficients and running mean square in registers. Its level is the output
// of the last frame, or with `peak` the largest output of the block: the square root only rises with the mean
// square, so the largest output is the root of the largest mean square and one root per block serves either.
struct Follower {
    Follower(sp_data* sp, sp_rms* rms, const float* in) : rms(rms), in(in) {
        sp_rms_refresh(sp, rms);
        c1 = rms->c1;
        c2 = rms->c2;
    }
    void restart() {
        q = rms->prvq;
        highest = 0;
    }
    void stepUnchecked(uint32_t frame) {
        q = sp_rms_mean_square(c1, c2, q, in[frame]);
        highest = std::max(highest, q);
    }
    void step(uint32_t frame) {
        q = sp_rms_step(c1, c2, q, in[frame]);
        highest = std::max(highest, q);
    }
    float finish(bool peak) {
        rms->prvq = q;
        return std::sqrt(peak ? highest : q);
    }

    sp_rms* rms;
    const float* in;
    float c1 = 0, c2 = 0, q = 0, highest = 0;
};

// Runs the followers side by side over the block: their recursions are independent, so together they take about
// the time of one. The check for a non-finite mean square sits in the recursion's path, so the block first runs
// without it: a mean square that went non-finite stays so to the block's end (both terms are never negative),
// and only such a block runs again from its start with the check, as the module would have run it.
template <typename... Followers>
void follow(uint32_t frameCount, Followers&... followers) {
    (followers.restart(), ...);
    for (uint32_t frame = 0; frame < frameCount; ++frame) (followers.stepUnchecked(frame), ...);
    if ((std::isfinite(followers.q) && ...)) return;
    (followers.restart(), ...);
    for (uint32_t frame = 0; frame < frameCount; ++frame) (followers.step(frame), ...);
}

}  // namespace

void SXAmplitudeTrackerDSPKernel::process(uint32_t frameCount, uint32_t bufferOffset) {
    const bool measuring = started.load(std::memory_order_relaxed);
    const int32_t currentMode = mode.load(std::memory_order_relaxed);
    // Never past the buffers the lists hold; a channel they lack measures 0.
    int32_t usable = 0;
    if (inBufferListPtr && outBufferListPtr)
        usable = std::min({channels, int32_t(inBufferListPtr->mNumberBuffers), int32_t(outBufferListPtr->mNumberBuffers)});
    const auto input = [&](int32_t channel) {
        return static_cast<const float*>(inBufferListPtr->mBuffers[channel].mData) + bufferOffset;
    };

    // Only the first two channels are reported; a channel without a follower measures 0 by the root mean square.
    float level[2] = {0, 0};
    const int32_t reported = std::min(usable, 2);
    if (measuring && frameCount > 0 && (currentMode == 0 || currentMode == 1)) {
        const bool peak = currentMode == 1;
        if (reported == 2 && leftRMS && rightRMS) {
            Follower left(sp, leftRMS, input(0)), right(sp, rightRMS, input(1));
            follow(frameCount, left, right);
            level[0] = left.finish(peak);
            level[1] = right.finish(peak);
        } else {
            for (int32_t channel = 0; channel < reported; ++channel) {
                sp_rms* rms = channel == 0 ? leftRMS : rightRMS;
                if (!rms) continue;
                Follower one(sp, rms, input(channel));
                follow(frameCount, one);
                level[channel] = one.finish(peak);
            }
        }
    } else if (measuring && currentMode == 2) {
        for (int32_t channel = 0; channel < reported; ++channel) {
            const float* in = input(channel);
            for (uint32_t frame = 0; frame < frameCount; ++frame) level[channel] = std::max(level[channel], std::fabs(in[frame]));
        }
    }
    // The signal passes unchanged.
    for (int32_t channel = 0; channel < usable; ++channel) {
        float* out = static_cast<float*>(outBufferListPtr->mBuffers[channel].mData) + bufferOffset;
        if (out != input(channel)) std::memmove(out, input(channel), frameCount * sizeof(float));
    }
    if (channels > 0) leftAmplitude_.store(level[0], std::memory_order_relaxed);
    if (channels > 1) rightAmplitude_.store(level[1], std::memory_order_relaxed);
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
