/*
 * Binds Soundpipe's equaliser module to the shared filter kernel, adding a gain to the usual
 * frequency and bandwidth.
 */
#include "SXEqualizerFilterDSP.h"

// The three values come in parameter table order; swapping entries there without changing this
// would cross the controls.
void SXEqualizerFilterDSP::apply(sp_eqfil* m, const float* v) {
    m->freq = v[0];
    m->bw = v[1];
    m->gain = v[2];
}

const SXFilterModule<sp_eqfil> SXEqualizerFilterDSP::kModule{sp_eqfil_create,  sp_eqfil_init, sp_eqfil_compute,
                                                             sp_eqfil_destroy, &apply,        nullptr};

SXEqualizerFilterDSP::SXEqualizerFilterDSP() : SXSoundpipeFilterDSP(kModule, parameters) {}

SXDSPBase* createEqualizerFilterDSP(int channelCount, double sampleRate) {
    auto* dsp = new SXEqualizerFilterDSP();
    dsp->init(channelCount, sampleRate);
    return dsp;
}
