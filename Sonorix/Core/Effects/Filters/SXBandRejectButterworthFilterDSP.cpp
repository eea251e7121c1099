/*
 * Binds Soundpipe's Butterworth band-reject to the shared filter kernel, with the same two
 * controls as the band-pass.
 */
#include "SXBandRejectButterworthFilterDSP.h"

// The indexes follow the parameter table: the centre of the rejected band first, its width second.
// Table and indexes have to change together.
void SXBandRejectButterworthFilterDSP::apply(sp_butbr* m, const float* v) {
    m->freq = v[0];
    m->bw = v[1];
}

const SXFilterModule<sp_butbr> SXBandRejectButterworthFilterDSP::kModule{sp_butbr_create,  sp_butbr_init, sp_butbr_compute,
                                                                         sp_butbr_destroy, &apply,        nullptr};

SXBandRejectButterworthFilterDSP::SXBandRejectButterworthFilterDSP() : SXSoundpipeFilterDSP(kModule, parameters) {}

SXDSPBase* createBandRejectButterworthFilterDSP(int channelCount, double sampleRate) {
    auto* dsp = new SXBandRejectButterworthFilterDSP();
    dsp->init(channelCount, sampleRate);
    return dsp;
}
