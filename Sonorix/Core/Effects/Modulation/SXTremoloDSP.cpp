#include "SXTremoloDSP.h"

#include <algorithm>
#include <cmath>
#include <iterator>

SXTremoloDSP::~SXTremoloDSP() { deinit(); }

void SXTremoloDSP::init(int32_t channels, double rate) {
    SXSoundpipeDSPBase::init(channels, rate);
    deinit();  // every allocation of render resources starts a fresh oscillator on the present table
    sp_osc_create(&osc);
    sp_osc_init(sp, osc, waveform_.table(), 0);
    osc->freq = 10;
    osc->amp = 1;
}

void SXTremoloDSP::deinit() {
    if (osc) sp_osc_destroy(&osc);
}

void SXTremoloDSP::setParameter(AUParameterAddress address, float value, bool immediate) {
    switch (address) {
        case frequencyAddress: setRampTarget(frequency, value, immediate); break;
        case depthAddress: setRampTarget(depth, value, immediate); break;
        case rampDurationAddress: {
            const auto samples = int64_t(std::trunc(float(std::trunc(sampleRate)) * value));
            frequency.setDurationInSamples(samples);
            depth.setDurationInSamples(samples);
            break;
        }
        default: break;
    }
}

float SXTremoloDSP::getParameter(AUParameterAddress address) {
    switch (address) {
        case frequencyAddress: return frequency.getTarget();
        case depthAddress: return depth.getTarget();
        default: return 0.0f;
    }
}

const float* SXTremoloDSP::input(uint32_t channel, uint32_t inputs) const {
    return channel < inputs ? static_cast<const float*>(inBufferListPtr->mBuffers[channel].mData) : nullptr;
}

void SXTremoloDSP::process(uint32_t frameCount, uint32_t bufferOffset) {
    if (!outBufferListPtr || !osc) return;
    // Channels beyond the lists' buffers are never touched; without an input list the input is silence.
    const uint32_t inputs = inBufferListPtr ? inBufferListPtr->mNumberBuffers : 0;
    const int32_t channels = int32_t(std::min(uint32_t(std::max(channelCount, 0)), outBufferListPtr->mNumberBuffers));
    const bool modulating = isStarted() && waveform_.hasValues();
    // With both ramps still, every step below would leave frequency and depth as they are: a segment that only
    // passes its input (and moves the oscillator's integer phase, which adds up the same in one skip) is done
    // whole. A target set meanwhile from another thread is taken over at the next segment.
    if (frameCount > 0 && frequency.isStill() && depth.isStill()) {
        const float amplitude = depth.getValue();
        if (!modulating || amplitude == 0.0f) {
            osc->freq = 0.5f * frequency.getValue();
            osc->amp = amplitude;
            if (modulating) sp_osc_skip(sp, osc, frameCount * uint32_t(channels));
            for (int32_t c = 0; c < channels; ++c) {
                const float* in = input(uint32_t(c), inputs);
                float* out = static_cast<float*>(outBufferListPtr->mBuffers[c].mData) + bufferOffset;
                if (!in)
                    std::fill_n(out, frameCount, 0.0f);
                else if (in + bufferOffset != out)
                    std::copy_n(in + bufferOffset, frameCount, out);
            }
            return;
        }
    }
    // The ramps step every 8 frames, so frequency and depth hold through each run of frames up to the next step.
    for (uint32_t i = 0; i < frameCount;) {
        const uint32_t first = bufferOffset + i;
        if (first % 8 == 0) {
            // `now` is already the sample time of this segment's first frame.
            frequency.valueAtSample(now + i);
            depth.valueAtSample(now + i);
        }
        const uint32_t run = std::min(frameCount - i, 8 - first % 8);
        osc->freq = 0.5f * frequency.getValue();
        osc->amp = depth.getValue();
        // At depth 0 every gain is (1 - 0) and the input passes exactly: only the oscillator's phase moves on,
        // one step per channel and frame, as if it had been read.
        const bool still = modulating && osc->amp == 0.0f;
        if (still) sp_osc_skip(sp, osc, run * uint32_t(channels));
        if (!modulating || still) {
            for (int32_t c = 0; c < channels; ++c) {
                const float* in = input(uint32_t(c), inputs);
                float* out = static_cast<float*>(outBufferListPtr->mBuffers[c].mData);
                for (uint32_t n = first; n < first + run; ++n) out[n] = in ? in[n] : 0.0f;
            }
        } else {
            // The oscillator's steps, one per channel and frame in that order, are read a row at a time.
            float values[64];
            uint32_t n = first;
            int32_t c = 0;
            for (uint32_t left = run * uint32_t(channels); left > 0;) {
                const uint32_t count = std::min(left, uint32_t(std::size(values)));
                sp_osc_compute_block(sp, osc, values, count);
                for (uint32_t k = 0; k < count; ++k) {
                    const float* in = input(uint32_t(c), inputs);
                    static_cast<float*>(outBufferListPtr->mBuffers[c].mData)[n] =
                        float((1.0 - double(values[k])) * double(in ? in[n] : 0.0f));
                    if (++c == channels) {
                        c = 0;
                        ++n;
                    }
                }
                left -= count;
            }
        }
        i += run;
    }
}

SXDSPBase* createTremoloDSP(int channelCount, double sampleRate) {
    auto* dsp = new SXTremoloDSP();
    dsp->init(channelCount, sampleRate);
    return dsp;
}
