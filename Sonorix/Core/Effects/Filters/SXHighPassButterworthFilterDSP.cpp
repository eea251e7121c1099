/*
 * Binds Soundpipe's Butterworth high-pass to the shared filter kernel, with the cutoff as its
 * single control.
 */
#include "SXHighPassButterworthFilterDSP.h"

void SXHighPassButterworthFilterDSP::apply(sp_buthp* m, const float* v) { m->freq = v[0]; }

const SXFilterModule<sp_buthp> SXHighPassButterworthFilterDSP::kModule{sp_buthp_create,  sp_buthp_init, sp_buthp_compute,
                                                                       sp_buthp_destroy, &apply,        nullptr};

SXHighPassButterworthFilterDSP::SXHighPassButterworthFilterDSP() : SXSoundpipeFilterDSP(kModule, parameters) {}

// Returns a kernel that is already initialised for the given channels and rate; the caller owns
// it.
SXDSPBase* createHighPassButterworthFilterDSP(int channelCount, double sampleRate) {
    auto* dsp = new SXHighPassButterworthFilterDSP();
    dsp->init(channelCount, sampleRate);
    return dsp;
}
