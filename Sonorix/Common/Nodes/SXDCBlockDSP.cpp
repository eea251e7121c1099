#include "SXDCBlockDSP.h"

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

bool SXDCBlockDSP::isAtRest() const {
    if (!isStarted()) return true;  // passes its input through
    auto quiet = [](const sp_dcblock* module) { return !module || (module->inputs == 0 && module->outputs == 0); };
    return quiet(first) && quiet(others);
}

void SXDCBlockDSP::process(uint32_t frameCount, uint32_t bufferOffset) {
    const bool started = isStarted();
    for (uint32_t i = 0; i < frameCount; ++i) {
        const uint32_t frame = bufferOffset + i;
        for (int32_t c = 0; c < channelCount; ++c) {
            float* in = static_cast<float*>(inBufferListPtr->mBuffers[c].mData) + frame;
            float* out = static_cast<float*>(outBufferListPtr->mBuffers[c].mData) + frame;
            sp_dcblock* module = c == 0 ? first : others;
            if (started && module)
                sp_dcblock_compute(sp, module, in, out);
            else
                *out = *in;
        }
    }
}

SXDSPBase* createDCBlockDSP(int channelCount, double sampleRate) {
    auto* dsp = new SXDCBlockDSP();
    dsp->init(channelCount, sampleRate);
    return dsp;
}
