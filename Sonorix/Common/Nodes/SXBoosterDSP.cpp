#include "SXBoosterDSP.h"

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
    const bool started = isStarted();
    for (uint32_t i = 0; i < frameCount; ++i) {
        const uint32_t frame = bufferOffset + i;
        if (frame % 8 == 0 && started) {
            // `now` is already the sample time of this segment's first frame.
            left.valueAtSample(now + i);
            right.valueAtSample(now + i);
        }
        for (int32_t c = 0; c < channelCount; ++c) {
            const float in = static_cast<const float*>(inBufferListPtr->mBuffers[c].mData)[frame];
            const float gain = c == 0 ? left.getValue() : right.getValue();
            static_cast<float*>(outBufferListPtr->mBuffers[c].mData)[frame] = started ? in * gain : in;
        }
    }
}

SXDSPBase* createBoosterDSP(int channelCount, double sampleRate) {
    auto* dsp = new SXBoosterDSP();
    dsp->init(channelCount, sampleRate);
    return dsp;
}
