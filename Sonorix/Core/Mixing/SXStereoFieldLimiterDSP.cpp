/*
 * Blends each side of a stereo pair with the other by a ramped amount. setParameter() aims the
 * ramp or sets its duration, and process() samples it every eighth buffer frame and holds the
 * value in between. A stopped kernel only copies its input.
 */
#include "SXStereoFieldLimiterDSP.h"

#include "SXRampDuration.h"
#include "SXStereoChannels.h"

#include <cmath>

void SXStereoFieldLimiterDSP::setParameter(AUParameterAddress address, float value, bool immediate) {
    if (!std::isfinite(value)) return;
    if (address == amountAddress) {
        setRampTarget(amount_, value, immediate);
    } else if (address == rampDurationAddress) {
        amount_.setDurationInSamples(SXRampDuration::samples(sampleRate, value));
    }
}

float SXStereoFieldLimiterDSP::getParameter(AUParameterAddress address) {
    // Reports the value being ramped to, not the one in use at the moment.
    if (address == amountAddress) return amount_.getPendingTarget();
    if (address == rampDurationAddress) return SXRampDuration::seconds(sampleRate, amount_);
    return 0.0f;
}

void SXStereoFieldLimiterDSP::process(uint32_t frameCount, uint32_t bufferOffset) {
    SXStereoChannels io(inBufferListPtr, outBufferListPtr, channelCount);
    if (!io.valid()) return;
    if (!isStarted()) {
        io.passAll(bufferOffset, frameCount);  // the ramp waits where it was
        return;
    }
    for (uint32_t i = 0; i < frameCount; ++i) {
        const uint32_t t = bufferOffset + i;
        if (t % 8 == 0) amount_.valueAtSample(now + i);
        const float a = amount_.getValue();
        // Both sides are read first: when rendering in place, writing the left output would
        // otherwise spoil the right one's mix.
        const float left = io.in(0, t);
        const float right = io.stereo() ? io.in(1, t) : left;
        // With a = 0.5, left 1 and right 0 the outputs are 0.75 and 0.25.
        io.out(0, t) = float(double(left) * (1.0 - double(a) * 0.5) + double(a * right) * 0.5);
        if (io.stereo()) io.out(1, t) = float(double(right) * (1.0 - double(a) * 0.5) + double(a * left) * 0.5);
    }
    io.passFromThird(bufferOffset, frameCount);
}

SXDSPBase* createStereoFieldLimiterDSP(int channelCount, double sampleRate) {
    auto* dsp = new SXStereoFieldLimiterDSP();
    dsp->init(channelCount, sampleRate);
    return dsp;
}
