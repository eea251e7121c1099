#include "SXBoosterDSP.h"

#include "SXKernelChannels.h"

#include <algorithm>
#include <cmath>

void SXBoosterDSP::setParameter(AUParameterAddress address, float value, bool immediate) {
    switch (address) {
        case leftGainAddress: setRampTarget(left, value, immediate); break;
        case rightGainAddress: setRampTarget(right, value, immediate); break;
        case rampDurationAddress: {
            const auto samples = int64_t(std::trunc(float(std::trunc(sampleRate)) * value));
            left.setDurationInSamples(samples);
            right.setDurationInSamples(samples);
            break;
        }
        case rampTypeAddress:
            left.setRampType(int32_t(value));
            right.setRampType(int32_t(value));
            break;
        default: break;
    }
}

float SXBoosterDSP::getParameter(AUParameterAddress address) {
    switch (address) {
        case leftGainAddress: return left.getTarget();
        case rightGainAddress: return right.getTarget();
        default: return 0.0f;
    }
}

bool SXBoosterDSP::isAtRest() const {
    if (!isStarted()) return true;  // passes its input through
    return left.isSettled() && right.isSettled() && std::isfinite(left.getValue()) && std::isfinite(right.getValue());
}

void SXBoosterDSP::process(uint32_t frameCount, uint32_t bufferOffset) {
    const SXKernelChannels buffers{inBufferListPtr, outBufferListPtr, bufferOffset};
    if (!isStarted()) return buffers.passThrough(channelCount, frameCount);
    const auto input = [&](int32_t c) { return buffers.input(c); };
    const auto output = [&](int32_t c) { return buffers.output(c); };
    // The ramps step every 8 frames and the gains hold between steps, so each run up to the next step is a plain
    // product over each channel. With both ramps still a step changes nothing and the block is one run; a target
    // set meanwhile from another thread is taken over at the next block.
    const bool still = left.isStill() && right.isStill();
    for (uint32_t i = 0; i < frameCount;) {
        const uint32_t frame = bufferOffset + i;
        if (frame % 8 == 0 && !still) {
            // `now` is already the sample time of this segment's first frame.
            left.valueAtSample(now + i);
            right.valueAtSample(now + i);
        }
        const uint32_t run = still ? frameCount : std::min(frameCount - i, 8 - frame % 8);
        for (int32_t c = 0; c < channelCount; ++c) {
            const float gain = c == 0 ? left.getValue() : right.getValue();
            const float* in = input(c) + i;
            float* out = output(c) + i;
            for (uint32_t n = 0; n < run; ++n) out[n] = in[n] * gain;
        }
        i += run;
    }
}

SXDSPBase* createBoosterDSP(int channelCount, double sampleRate) {
    auto* dsp = new SXBoosterDSP();
    dsp->init(channelCount, sampleRate);
    return dsp;
}
