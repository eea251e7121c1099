/*
 * Turns a pan target into a stereo image. setParameter leaves the target in panRamp_, process
 * steps the ramp and copies its value into the module, and the module writes channels 0 and 1. A
 * plain copy loop serves the remaining channels, or all of them when the kernel is stopped or
 * cannot pan.
 */
#include "SXPannerDSP.h"

#include <algorithm>
#include <cmath>

SXPannerDSP::~SXPannerDSP() { deinit(); }

void SXPannerDSP::init(int32_t channels, double rate) {
    // The base goes first because it creates sp, which sp_panst_init needs.
    SXSoundpipeDSPBase::init(channels, rate);
    deinit();  // a second allocation of render resources makes a fresh module
    sp_panst_create(&panst);
    if (panst) {
        sp_panst_init(sp, panst);
        panst->pan = 0;
    }
}

void SXPannerDSP::deinit() {
    if (panst) sp_panst_destroy(&panst);
    panst = nullptr;
}

void SXPannerDSP::setParameter(AUParameterAddress address, float value, bool immediate) {
    switch (address) {
        case panAddress: setRampTarget(panRamp_, value, immediate); break;
        case rampDurationAddress:
            // At 44100.7 Hz, 0.5 seconds becomes 44100 * 0.5 = 22050 samples. A later change of
            // rate does not rescale a stored duration.
            panRamp_.setDurationInSamples(int64_t(std::trunc(float(std::trunc(sampleRate)) * value)));
            break;
        default: break;
    }
}

float SXPannerDSP::getParameter(AUParameterAddress address) {
    return address == panAddress ? panRamp_.getTarget() : 0.0f;
}

// The output list is dereferenced unchecked, so callers must rule out null first, as process does.
bool SXPannerDSP::canPan() const {
    return panst && channelCount >= 2 && inBufferListPtr && inBufferListPtr->mNumberBuffers >= 2 &&
           outBufferListPtr->mNumberBuffers >= 2;
}

void SXPannerDSP::process(uint32_t frameCount, uint32_t bufferOffset) {
    if (!outBufferListPtr) return;
    const bool stereo = canPan();
    const bool started = isStarted();
    // A negative count is raised to 0 before the conversion, which would otherwise turn -1 into
    // 4294967295.
    const uint32_t outputs = std::min(uint32_t(std::max(channelCount, 0)), outBufferListPtr->mNumberBuffers);
    const uint32_t inputs = inBufferListPtr ? inBufferListPtr->mNumberBuffers : 0;
    for (uint32_t i = 0; i < frameCount; ++i) {
        // Counting from the buffer's start keeps the ramp steps in place when a cycle is split: a
        // segment at offset 12 first steps at frame 16, where i is 4.
        const uint32_t frame = bufferOffset + i;
        // `now` is already the sample time of this segment's first frame, wherever the segment starts.
        if (frame % 8 == 0) panRamp_.valueAtSample(now + i);
        if (panst) panst->pan = panRamp_.getValue();

        uint32_t passFrom = 0;
        if (started && stereo) {
            auto sample = [frame](AudioBufferList* list, int c) {
                return static_cast<float*>(list->mBuffers[c].mData) + frame;
            };
            sp_panst_compute(sp, panst, sample(inBufferListPtr, 0), sample(inBufferListPtr, 1),
                             sample(outBufferListPtr, 0), sample(outBufferListPtr, 1));
            // The module has already written channels 0 and 1, and copying the input over them
            // would undo the panning.
            passFrom = 2;
        }
        for (uint32_t c = passFrom; c < outputs; ++c) {
            float* out = static_cast<float*>(outBufferListPtr->mBuffers[c].mData) + frame;
            *out = c < inputs ? static_cast<const float*>(inBufferListPtr->mBuffers[c].mData)[frame] : 0.0f;
        }
    }
}

// The caller owns the returned kernel, which is already initialised.
SXDSPBase* createPannerDSP(int channelCount, double sampleRate) {
    auto* dsp = new SXPannerDSP();
    dsp->init(channelCount, sampleRate);
    return dsp;
}
