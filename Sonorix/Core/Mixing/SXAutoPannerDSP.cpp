/*
 * Sweeps the input across the stereo field with a Soundpipe oscillator driving a Soundpipe panner.
 * init() creates both, and process() writes nothing while either is missing. Parameter changes go
 * into two ramps, which process() samples before it sets the oscillator's rate and the pan
 * position. Channels beyond the first pair are copied after the loop.
 */
#include "SXAutoPannerDSP.h"

#include "SXRampDuration.h"
#include "SXStereoChannels.h"

#include <cmath>

SXAutoPannerDSP::~SXAutoPannerDSP() { deinit(); }

void SXAutoPannerDSP::init(int32_t channels, double rate) {
    SXSoundpipeDSPBase::init(channels, rate);
    deinit();  // every allocation of render resources starts a fresh oscillator on the present table
    sp_osc_create(&osc_);
    sp_osc_init(sp, osc_, waveform_.table(), 0);
    osc_->freq = 10;
    osc_->amp = 1;
    sp_panst_create(&panst_);
    sp_panst_init(sp, panst_);
    panst_->pan = 0;
}

void SXAutoPannerDSP::deinit() {
    if (osc_) sp_osc_destroy(&osc_);
    if (panst_) sp_panst_destroy(&panst_);
}

void SXAutoPannerDSP::setParameter(AUParameterAddress address, float value, bool immediate) {
    if (!std::isfinite(value)) return;
    switch (address) {
        case frequencyAddress: setRampTarget(frequency_, value, immediate); break;
        case depthAddress: setRampTarget(depth_, value, immediate); break;
        case rampDurationAddress: {
            // Both ramps get the same duration, which is why getParameter() can read it back from
            // the frequency ramp alone.
            const int64_t samples = SXRampDuration::samples(sampleRate, value);
            frequency_.setDurationInSamples(samples);
            depth_.setDurationInSamples(samples);
            break;
        }
        default: break;
    }
}

float SXAutoPannerDSP::getParameter(AUParameterAddress address) {
    switch (address) {
        case frequencyAddress: return frequency_.getPendingTarget();
        case depthAddress: return depth_.getPendingTarget();
        case rampDurationAddress: return SXRampDuration::seconds(sampleRate, frequency_);
        default: return 0.0f;
    }
}

void SXAutoPannerDSP::process(uint32_t frameCount, uint32_t bufferOffset) {
    SXStereoChannels io(inBufferListPtr, outBufferListPtr, channelCount);
    if (!io.valid() || !osc_ || !panst_) return;
    const bool panning = isStarted() && waveform_.hasValues();
    for (uint32_t i = 0; i < frameCount; ++i) {
        const uint32_t t = bufferOffset + i;
        // Counted from the buffer's start, not the call's: with bufferOffset 3 the first update
        // comes at i = 5, and earlier frames keep the previous values.
        if (t % 8 == 0) {
            frequency_.valueAtSample(now + i);
            depth_.valueAtSample(now + i);
        }
        osc_->freq = frequency_.getValue();
        osc_->amp = 1;
        // While not panning, the ramps still move on but the oscillator is not computed, so its
        // phase holds.
        if (!panning) continue;
        float x = 0;
        sp_osc_compute(sp, osc_, nullptr, &x);
        // With x = 0.75 and depth 0.5 the position is (1.5 - 1) x 0.5 = 0.25.
        panst_->pan = float((double(x) * 2.0 - 1.0) * double(depth_.getValue()));
        // Both inputs are read before the panner writes, so input and output may share memory.
        float left = io.in(0, t);
        float right = io.stereo() ? io.in(1, t) : left;
        float spare = 0;
        sp_panst_compute(sp, panst_, &left, &right, &io.out(0, t), io.stereo() ? &io.out(1, t) : &spare);
    }
    if (panning)
        io.passFromThird(bufferOffset, frameCount);
    else
        io.passAll(bufferOffset, frameCount);
}

SXDSPBase* createAutoPannerDSP(int channelCount, double sampleRate) {
    auto* dsp = new SXAutoPannerDSP();
    dsp->init(channelCount, sampleRate);
    return dsp;
}
