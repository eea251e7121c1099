/*
 * Binds Soundpipe's formant filter to the shared filter kernel, which supplies the frequency and
 * the two response times.
 */
#include "SXFormantFilterDSP.h"

// Both times are passed on in seconds, as the table gives them; index 1 is the attack and index 2
// the decay.
void SXFormantFilterDSP::apply(sp_fofilt* m, const float* v) {
    m->freq = v[0];
    m->atk = v[1];
    m->dec = v[2];
}

const SXFilterModule<sp_fofilt> SXFormantFilterDSP::kModule{sp_fofilt_create,  sp_fofilt_init, sp_fofilt_compute,
                                                            sp_fofilt_destroy, &apply,         nullptr};

SXFormantFilterDSP::SXFormantFilterDSP() : SXSoundpipeFilterDSP(kModule, parameters) {}

SXDSPBase* createFormantFilterDSP(int channelCount, double sampleRate) {
    auto* dsp = new SXFormantFilterDSP();
    dsp->init(channelCount, sampleRate);
    return dsp;
}
