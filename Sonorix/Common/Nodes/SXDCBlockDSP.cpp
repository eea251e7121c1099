#include "SXDCBlockDSP.h"

#include "SXKernelChannels.h"

SXDCBlockDSP::~SXDCBlockDSP() { deinit(); }

void SXDCBlockDSP::init(int32_t channelCount, double sampleRate) {
    SXSoundpipeDSPBase::init(channelCount, sampleRate);
    deinit();  // a second allocation of render resources makes fresh modules
    sp_dcblock_create(&first);
    sp_dcblock_init(sp, first);
    sp_dcblock_create(&others);
    sp_dcblock_init(sp, others);
}

void SXDCBlockDSP::deinit() {
    if (first) sp_dcblock_destroy(&first);
    if (others) sp_dcblock_destroy(&others);
    first = nullptr;
    others = nullptr;
}

void SXDCBlockDSP::reset() {
    if (first) sp_dcblock_init(sp, first);
    if (others) sp_dcblock_init(sp, others);
}

bool SXDCBlockDSP::isAtRest() const {
    if (!isStarted()) return true;  // passes its input through
    auto quiet = [](const sp_dcblock* module) { return !module || (module->inputs == 0 && module->outputs == 0); };
    return quiet(first) && quiet(others);
}

void SXDCBlockDSP::process(uint32_t frameCount, uint32_t bufferOffset) {
    const SXKernelChannels buffers{inBufferListPtr, outBufferListPtr, bufferOffset};
    if (!isStarted()) return buffers.passThrough(channelCount, frameCount);
    const auto input = [&](int32_t c) { return buffers.input(c); };
    const auto output = [&](int32_t c) { return buffers.output(c); };
    // The filters' memories live in locals over the block (a filter that could not be made passes its channels
    // through). Stereo, the usual case, steps both channels side by side, so that one recursion's latency hides
    // the other's.
    sp_dcblock none{};
    sp_dcblock& a = first ? *first : none;
    sp_dcblock& b = others ? *others : none;
    const float firstGain = a.gain, othersGain = b.gain;
    float firstIn = a.inputs, firstOut = a.outputs;
    float othersIn = b.inputs, othersOut = b.outputs;
    if (channelCount == 2 && first && others) {
        const float* inL = input(0);
        const float* inR = input(1);
        float* outL = output(0);
        float* outR = output(1);
        for (uint32_t i = 0; i < frameCount; ++i) {
            const float l = inL[i], r = inR[i];
            outL[i] = sp_dcblock_step(firstGain, &firstIn, &firstOut, l);
            outR[i] = sp_dcblock_step(othersGain, &othersIn, &othersOut, r);
        }
    } else {
        // Every channel after the first runs through the one shared filter, frame by frame in channel order.
        for (uint32_t i = 0; i < frameCount; ++i)
            for (int32_t c = 0; c < channelCount; ++c) {
                const float x = input(c)[i];
                if (!(c == 0 ? first : others))
                    output(c)[i] = x;
                else
                    output(c)[i] = c == 0 ? sp_dcblock_step(firstGain, &firstIn, &firstOut, x)
                                          : sp_dcblock_step(othersGain, &othersIn, &othersOut, x);
            }
    }
    a.inputs = firstIn;
    a.outputs = firstOut;
    b.inputs = othersIn;
    b.outputs = othersOut;
}

SXDSPBase* createDCBlockDSP(int channelCount, double sampleRate) {
    auto* dsp = new SXDCBlockDSP();
    dsp->init(channelCount, sampleRate);
    return dsp;
}
