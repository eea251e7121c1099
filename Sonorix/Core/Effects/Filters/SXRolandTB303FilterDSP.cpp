/*
 * Binds the sp_tbvcf module to the shared filter kernel and builds initialised instances.
 */
#include "SXRolandTB303FilterDSP.h"

// Index 2 is distortion and index 3 the resonance asymmetry; the order must match the header's
// table and addresses.
void SXRolandTB303FilterDSP::apply(sp_tbvcf* m, const float* v) {
    m->fco = v[0];
    m->res = v[1];
    m->dist = v[2];
    m->asym = v[3];
}

const SXFilterModule<sp_tbvcf> SXRolandTB303FilterDSP::kModule{sp_tbvcf_create,  sp_tbvcf_init, sp_tbvcf_compute,
                                                               sp_tbvcf_destroy, &apply,        nullptr};

SXRolandTB303FilterDSP::SXRolandTB303FilterDSP() : SXSoundpipeFilterDSP(kModule, parameters) {}

SXDSPBase* createRolandTB303FilterDSP(int channelCount, double sampleRate) {
    auto* dsp = new SXRolandTB303FilterDSP();
    dsp->init(channelCount, sampleRate);
    return dsp;
}
