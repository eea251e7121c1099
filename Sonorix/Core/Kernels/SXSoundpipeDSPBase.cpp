/*
 * Renders one frame at a time and, within it, one channel at a time, so channels advance together.
 * init prepares the context that subclasses build their modules on, and process then hands
 * processSample pointers to single samples.
 */
#include "SXSoundpipeDSPBase.h"

SXSoundpipeDSPBase::~SXSoundpipeDSPBase() {
    if (sp) sp_destroy(&sp);
}

void SXSoundpipeDSPBase::init(int32_t channels, double rate) {
    SXDSPBase::init(channels, rate);
    if (!sp) sp_create(&sp);
    if (sp) {
        sp->sr = int(rate);
        sp->nchan = channels;
    }
}

void SXSoundpipeDSPBase::processSample(int32_t, float* in, float* out) { *out = *in; }

void SXSoundpipeDSPBase::process(uint32_t frameCount, uint32_t bufferOffset) {
    if (!outBufferListPtr) return;
    // Read once, so a start or stop during the call takes effect at the next one.
    const bool started = isStarted();
    for (uint32_t i = 0; i < frameCount; ++i) {
        const uint32_t frame = bufferOffset + i;
        // The count is read again after every call; channels beyond the lists' buffers are never touched, and
        // a generator (no input list) reads silence.
        for (int32_t c = 0; c < channelCount && uint32_t(c) < outBufferListPtr->mNumberBuffers; ++c) {
            // Made anew for each sample, so a processSample that writes through its input pointer
            // cannot spoil the silence of the next channel.
            float silence = 0.0f;
            float* in = &silence;
            if (inBufferListPtr && uint32_t(c) < inBufferListPtr->mNumberBuffers)
                in = static_cast<float*>(inBufferListPtr->mBuffers[c].mData) + frame;
            float* out = static_cast<float*>(outBufferListPtr->mBuffers[c].mData) + frame;
            if (started)
                processSample(c, in, out);
            else
                *out = *in;
        }
    }
}
