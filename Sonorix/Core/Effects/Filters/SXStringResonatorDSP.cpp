/*
 * Adapts the sp_streson string resonator to the shared filter kernel and supplies its factory.
 */
#include "SXStringResonatorDSP.h"

void SXStringResonatorDSP::apply(sp_streson* m, const float* v) {
    m->freq = v[0];
    m->fdbgain = v[1];
}

// The slots are create, init, compute, destroy, apply and configure; the null means no extra
// setting step follows init.
const SXFilterModule<sp_streson> SXStringResonatorDSP::kModule{sp_streson_create,  sp_streson_init, sp_streson_compute,
                                                               sp_streson_destroy, &apply,          nullptr};

SXStringResonatorDSP::SXStringResonatorDSP() : SXSoundpipeFilterDSP(kModule, parameters) {}

SXDSPBase* createStringResonatorDSP(int channelCount, double sampleRate) {
    auto* dsp = new SXStringResonatorDSP();
    dsp->init(channelCount, sampleRate);
    return dsp;
}
