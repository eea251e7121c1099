/*
 * Binds Soundpipe's Butterworth band-pass to the shared filter kernel through a table of module
 * functions.
 */
#include "SXBandPassButterworthFilterDSP.h"

// Values arrive in the order of the parameter table, centre frequency and then bandwidth, so
// reordering that table means changing these indexes too.
void SXBandPassButterworthFilterDSP::apply(sp_butbp* m, const float* v) {
    m->freq = v[0];
    m->bw = v[1];
}

const SXFilterModule<sp_butbp> SXBandPassButterworthFilterDSP::kModule{sp_butbp_create,  sp_butbp_init, sp_butbp_compute,
                                                                       sp_butbp_destroy, &apply,        nullptr};

SXBandPassButterworthFilterDSP::SXBandPassButterworthFilterDSP() : SXSoundpipeFilterDSP(kModule, parameters) {}

SXDSPBase* createBandPassButterworthFilterDSP(int channelCount, double sampleRate) {
    auto* dsp = new SXBandPassButterworthFilterDSP();
    dsp->init(channelCount, sampleRate);
    return dsp;
}
