/*
 * Multiplies the left and right audio by two gains, with optional swapping of the sides or mixing
 * to mono. Values arrive through setParameter, or through startRamp for automation, and land in
 * one shared block that process reads on each render call. A gain set directly is stored in its
 * ramper first and its de-zipper check is then requested through the hand-off, while shape values
 * and switches are written at once. Both rampers get the same shape and are stepped together, once
 * per frame rendered while started.
 */
#include "SXFaderDSP.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Frames as a whole count: the fraction dropped, a negative or undefined value as 0, a huge one as the most.
uint32_t wholeFrames(float value) {
    // Negated so that NaN, for which every comparison is false, also gives 0.
    if (!(value > 0)) return 0;
    // As a float this limit rounds to 4294967296, so whatever passes below it fits uint32_t;
    // casting a larger value would be undefined.
    if (value >= 4294967295.0f) return UINT32_MAX;
    return uint32_t(value);
}

float* samplesAt(AudioBufferList* list, int32_t channel, uint32_t frame) {
    // A negative channel becomes a huge unsigned number and fails the bounds test, giving null
    // like a missing list or buffer.
    if (!list || uint32_t(channel) >= list->mNumberBuffers || !list->mBuffers[channel].mData) return nullptr;
    return static_cast<float*>(list->mBuffers[channel].mData) + frame;
}

}  // namespace

SXFaderDSP::SXFaderDSP() : gains_(std::make_unique<GainBlock>()) {}

SXDSPBase* createFaderDSP(int32_t channelCount, double sampleRate) {
    // The caller owns the returned kernel.
    auto* dsp = new SXFaderDSP();
    dsp->init(channelCount, sampleRate);
    return dsp;
}

void SXFaderDSP::setGain(ParameterRamper& ramper, float value) {
    ramper.setUIValue(value);
    // The request captures only the ramper's address, so the ramper must outlive it. The value is
    // stored before the request is made, since the check may run at once on this thread when
    // nothing renders.
    handOff().perform([target = &ramper] { target->dezipperCheck(kDezipperFrames); });
}

// Writes both rampers alike, which is why getParameter can read the shape from the left one alone.
void SXFaderDSP::setShape(AUParameterAddress address, float value) {
    switch (address) {
        case taperAddress:
            gains_->left.setTaper(value);
            gains_->right.setTaper(value);
            break;
        case skewAddress:
            gains_->left.setSkew(value);
            gains_->right.setSkew(value);
            break;
        case offsetAddress:
            gains_->left.setOffset(wholeFrames(value));
            gains_->right.setOffset(wholeFrames(value));
            break;
        default: break;
    }
}

void SXFaderDSP::setParameter(AUParameterAddress address, float value, bool) {
    switch (address) {
        case leftGainAddress: setGain(gains_->left, value); break;
        case rightGainAddress: setGain(gains_->right, value); break;
        case taperAddress:
        case skewAddress:
        case offsetAddress: setShape(address, value); break;
        // Above 0 is on: 0.5 switches on, while 0, a negative value and NaN switch off.
        case flipStereoAddress: gains_->flipStereo.store(value > 0, std::memory_order_relaxed); break;
        case mixToMonoAddress: gains_->mixToMono.store(value > 0, std::memory_order_relaxed); break;
        default: break;
    }
}

float SXFaderDSP::getParameter(AUParameterAddress address) {
    switch (address) {
        case leftGainAddress: return gains_->left.getUIValue();
        case rightGainAddress: return gains_->right.getUIValue();
        case taperAddress: return gains_->left.getTaper();
        case skewAddress: return gains_->left.getSkew();
        case offsetAddress: return float(gains_->left.getOffset());
        case flipStereoAddress: return gains_->flipStereo.load(std::memory_order_relaxed) ? 1.0f : 0.0f;
        case mixToMonoAddress: return gains_->mixToMono.load(std::memory_order_relaxed) ? 1.0f : 0.0f;
        default: return 0.0f;
    }
}

void SXFaderDSP::startRamp(AUParameterAddress address, float value, uint32_t duration) {
    switch (address) {
        // No hand-off here, as this already runs on the render thread, which owns the ramps.
        case leftGainAddress: gains_->left.startRamp(value, duration); break;
        case rightGainAddress: gains_->right.startRamp(value, duration); break;
        case taperAddress:
        case skewAddress:
        case offsetAddress: setShape(address, value); break;
        default: break;  // the switches change only through setParameter
    }
}

void SXFaderDSP::process(uint32_t frameCount, uint32_t bufferOffset) {
    GainBlock& g = *gains_;
    const bool started = isStarted();
    // Channels the gains do not reach (all of them while stopped) pass as they are.
    for (int32_t c = started ? 2 : 0; c < channelCount; ++c) {
        const float* in = samplesAt(inBufferListPtr, c, bufferOffset);
        float* out = samplesAt(outBufferListPtr, c, bufferOffset);
        // Nothing to copy when rendering in place; memmove also allows buffers that partly
        // overlap.
        if (in && out && in != out) std::memmove(out, in, frameCount * sizeof(float));
    }
    if (!started) return;  // the ramps stand still
    const float* inL = samplesAt(inBufferListPtr, 0, bufferOffset);
    float* outL = samplesAt(outBufferListPtr, 0, bufferOffset);
    if (channelCount < 2) {
        for (uint32_t i = 0; i < frameCount; ++i) {
            const float gl = g.left.getAndStep();
            // Stepped though unused, so that the right ramp keeps time with the left.
            g.right.getAndStep();
            if (inL && outL) outL[i] = inL[i] * gl;
        }
        return;
    }
    const float* inR = samplesAt(inBufferListPtr, 1, bufferOffset);
    float* outR = samplesAt(outBufferListPtr, 1, bufferOffset);
    const bool mono = g.mixToMono.load(std::memory_order_relaxed);
    const bool flip = g.flipStereo.load(std::memory_order_relaxed);
    const bool complete = inL && inR && outL && outR;
    for (uint32_t i = 0; i < frameCount; ++i) {
        const float gl = g.left.getAndStep();
        const float gr = g.right.getAndStep();
        // With a buffer missing nothing is written, but both ramps have already advanced, so they
        // still end on time.
        if (!complete) continue;
        const float left = inL[i], right = inR[i];  // both read before either output is written (in place)
        if (mono) {
            // Halved after the gains: left 0.8 at gain 1 and right 0.4 at gain 0.5 give (0.8 +
            // 0.2) * 0.5 = 0.5 on both sides.
            outL[i] = outR[i] = (left * gl + right * gr) * 0.5f;
        } else if (flip) {
            // Each gain stays with its output side, not its source: left 0.8 and right 0.4 with
            // gains 0.5 and 1 give 0.2 on the left and 0.8 on the right.
            outL[i] = right * gl;
            outR[i] = left * gr;
        } else {
            outL[i] = left * gl;
            outR[i] = right * gr;
        }
    }
}
