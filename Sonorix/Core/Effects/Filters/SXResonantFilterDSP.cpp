/*
 * Connects the sp_reson module to the shared filter kernel; the factory returns a kernel that is
 * already initialised.
 */
#include "SXResonantFilterDSP.h"

// v follows the table's order: centre frequency, then bandwidth, both in hertz.
void SXResonantFilterDSP::apply(sp_reson* m, const float* v) {
    m->freq = v[0];
    m->bw = v[1];
}

const SXFilterModule<sp_reson> SXResonantFilterDSP::kModule{sp_reson_create,  sp_reson_init, sp_reson_compute,
                                                            sp_reson_destroy, &apply,        nullptr};

SXResonantFilterDSP::SXResonantFilterDSP() : SXSoundpipeFilterDSP(kModule, parameters) {}

SXDSPBase* createResonantFilterDSP(int channelCount, double sampleRate) {
    auto* dsp = new SXResonantFilterDSP();
    dsp->init(channelCount, sampleRate);
    return dsp;
}
