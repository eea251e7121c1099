/*
 * Turns parameter changes into ramp targets and feeds the ramped values to a pair of delay lines.
 * process renders in segments of up to 8 frames and sets time, feedback and mix before each one.
 * Ping-pong is an atomic flag that process picks up once per call. While the unit is not started,
 * the input is copied to the output and the lines stand still.
 */
#include "SXStereoDelayDSP.h"

#include "SXStereoChannels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

SXStereoDelayDSP::SXStereoDelayDSP() {
    // The ramps cover the first three table entries. Ping-pong, the fourth, has no ramp.
    for (std::size_t p = 0; p < ramps_.size(); ++p) ramps_[p].setTarget(float(parameters[p].defaultValue), true);
}

void SXStereoDelayDSP::init(int32_t channels, double rate) {
    SXDSPBase::init(channels, rate);
    // The upper bound is in seconds and the lines take milliseconds: 2 s becomes 2000 ms, or 88200
    // samples per line at 44100 Hz. Sizing for the longest time means a later change of time needs
    // no new buffer.
    delay_.init(rate, parameters[timeAddress].upper * 1000.0);
    delay_.setPingPongMode(pingPong_.load(std::memory_order_relaxed));
}

void SXStereoDelayDSP::deinit() { delay_.deinit(); }

void SXStereoDelayDSP::clear() { delay_.clear(); }

void SXStereoDelayDSP::setParameter(AUParameterAddress address, float value, bool immediate) {
    // clamp would return a NaN unchanged, and the ramp would carry it into the delay.
    if (!std::isfinite(value)) return;
    if (address < pingPongAddress) {
        const SXFilterParameter& p = parameters[address];
        setRampTarget(ramps_[address], std::clamp(value, float(p.lower), float(p.upper)), immediate);
    } else if (address == pingPongAddress) {
        pingPong_.store(value > 0.5f, std::memory_order_relaxed);
    } else if (address == rampDurationAddress) {
        // All ramps share one duration. At 44100 Hz a value of 0.5 gives 22050 samples, and a
        // negative one gives 0.
        const auto samples = int64_t(std::trunc(float(std::trunc(sampleRate)) * value));
        for (auto& r : ramps_) r.setDurationInSamples(std::max<int64_t>(samples, 0));
    }
}

float SXStereoDelayDSP::getParameter(AUParameterAddress address) {
    if (address < pingPongAddress) return ramps_[address].getPendingTarget();
    if (address == pingPongAddress) return pingPong_.load(std::memory_order_relaxed) ? 1.0f : 0.0f;
    if (address == rampDurationAddress) {
        const auto rate = int64_t(std::trunc(sampleRate));
        // Before a sample rate is set the division would be by zero, so the answer is 0.
        return rate > 0 ? float(ramps_[0].getDurationInSamples() / rate) : 0.0f;
    }
    return 0.0f;
}

void SXStereoDelayDSP::process(uint32_t frameCount, uint32_t bufferOffset) {
    if (!outBufferListPtr || outBufferListPtr->mNumberBuffers == 0) return;
    const bool stereo = outBufferListPtr->mNumberBuffers >= 2 && channelCount != 1;
    const uint32_t inputs = inBufferListPtr ? inBufferListPtr->mNumberBuffers : 0;
    float* out[2] = {static_cast<float*>(outBufferListPtr->mBuffers[0].mData) + bufferOffset,
                     stereo ? static_cast<float*>(outBufferListPtr->mBuffers[1].mData) + bufferOffset : nullptr};
    const float* in[2] = {nullptr, nullptr};
    for (int c = 0; c < (stereo ? 2 : 1); ++c) {
        if (uint32_t(c) < inputs) {
            in[c] = static_cast<const float*>(inBufferListPtr->mBuffers[c].mData) + bufferOffset;
        } else {
            // No input on this channel: silence, rendered in place.
            std::memset(out[c], 0, frameCount * sizeof(float));
            in[c] = out[c];
        }
    }
    // Two lines: every channel from the third on passes unchanged, running or not.
    SXStereoChannels(inBufferListPtr, outBufferListPtr, channelCount).passFromThird(bufferOffset, frameCount);
    if (!isStarted()) {
        for (int c = 0; c < (stereo ? 2 : 1); ++c) {
            // Equal pointers mean the output already holds the right samples, as on a channel
            // silenced above. memmove also copes with buffers that partly overlap.
            if (in[c] != out[c]) std::memmove(out[c], in[c], frameCount * sizeof(float));
        }
        return;
    }
    const bool pingPong = pingPong_.load(std::memory_order_relaxed);
    // The mode is switched here, ahead of the segments, so it cannot change in the middle of a
    // call.
    if (pingPong != delay_.pingPong()) delay_.setPingPongMode(pingPong);
    for (uint32_t k = 0; k < frameCount; k += 8) {
        // The last segment takes what is left: 20 frames run as 8, 8 and 4.
        const uint32_t n = std::min<uint32_t>(8, frameCount - k);
        // `now` is already the sample time of this segment's first frame.
        for (auto& r : ramps_) r.valueAtSample(now + k);
        delay_.setDelayMs(double(ramps_[timeAddress].getValue()) * 1000.0);
        delay_.setFeedback(ramps_[feedbackAddress].getValue());
        delay_.setDryWetMix(ramps_[dryWetMixAddress].getValue());
        delay_.render(int32_t(n), in[0] + k, stereo ? in[1] + k : nullptr, out[0] + k, stereo ? out[1] + k : nullptr);
    }
}

SXDSPBase* createStereoDelayDSP(int channelCount, double sampleRate) {
    auto* dsp = new SXStereoDelayDSP();
    dsp->init(channelCount, sampleRate);
    return dsp;
}
