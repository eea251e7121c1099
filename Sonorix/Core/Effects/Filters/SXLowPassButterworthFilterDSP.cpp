/*
 * Binds Soundpipe's Butterworth low-pass to the shared filter kernel, the cutoff being its one
 * control.
 */
#include "SXLowPassButterworthFilterDSP.h"

void SXLowPassButterworthFilterDSP::apply(sp_butlp* m, const float* v) { m->freq = v[0]; }

const SXFilterModule<sp_butlp> SXLowPassButterworthFilterDSP::kModule{sp_butlp_create,  sp_butlp_init, sp_butlp_compute,
                                                                      sp_butlp_destroy, &apply,        nullptr};

SXLowPassButterworthFilterDSP::SXLowPassButterworthFilterDSP() : SXSoundpipeFilterDSP(kModule, parameters) {}

// init runs before the pointer is returned, so the caller gets a kernel set for this rate, and
// owns it.
SXDSPBase* createLowPassButterworthFilterDSP(int channelCount, double sampleRate) {
    auto* dsp = new SXLowPassButterworthFilterDSP();
    dsp->init(channelCount, sampleRate);
    return dsp;
}
