/*
 * Connects Soundpipe's bit crusher to the shared filter class; apply copies the values by
 * position, so their order has to match the parameter table.
 */
#include "SXBitCrusherDSP.h"

void SXBitCrusherDSP::apply(sp_bitcrush* m, const float* v) {
    m->bitdepth = v[0];
    m->srate = v[1];
}

const SXFilterModule<sp_bitcrush> SXBitCrusherDSP::kModule{sp_bitcrush_create, sp_bitcrush_init, sp_bitcrush_compute, sp_bitcrush_destroy, &apply, nullptr};

SXBitCrusherDSP::SXBitCrusherDSP() : SXSoundpipeFilterDSP(kModule, parameters) {}

SXDSPBase* createBitCrusherDSP(int channelCount, double sampleRate) {
    auto* dsp = new SXBitCrusherDSP();
    dsp->init(channelCount, sampleRate);
    return dsp;
}
