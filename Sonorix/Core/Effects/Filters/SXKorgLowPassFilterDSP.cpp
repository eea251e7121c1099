/*
 * Binds Soundpipe's wpkorg35 low-pass to the shared filter kernel, with cutoff, resonance and
 * saturation as its controls.
 */
#include "SXKorgLowPassFilterDSP.h"

void SXKorgLowPassFilterDSP::apply(sp_wpkorg35* m, const float* v) {
    // At the default of 1000 Hz the module is given about 999.9999 Hz; the other two values pass
    // unchanged.
    m->cutoff = v[0] - 0.0001f;
    m->res = v[1];
    m->saturation = v[2];
}

const SXFilterModule<sp_wpkorg35> SXKorgLowPassFilterDSP::kModule{sp_wpkorg35_create,  sp_wpkorg35_init, sp_wpkorg35_compute,
                                                                  sp_wpkorg35_destroy, &apply,           nullptr};

SXKorgLowPassFilterDSP::SXKorgLowPassFilterDSP() : SXSoundpipeFilterDSP(kModule, parameters) {}

SXDSPBase* createKorgLowPassFilterDSP(int channelCount, double sampleRate) {
    auto* dsp = new SXKorgLowPassFilterDSP();
    dsp->init(channelCount, sampleRate);
    return dsp;
}
