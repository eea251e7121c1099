/*
 * Links the sp_lpf18 module to the shared filter kernel and creates initialised instances.
 */
#include "SXThreePoleLowpassFilterDSP.h"

// Distortion is index 0 here, unlike in the sp_tbvcf kernel, where cutoff comes first; swapping
// the first two indices would send hertz into dist.
void SXThreePoleLowpassFilterDSP::apply(sp_lpf18* m, const float* v) {
    m->dist = v[0];
    m->cutoff = v[1];
    m->res = v[2];
}

const SXFilterModule<sp_lpf18> SXThreePoleLowpassFilterDSP::kModule{sp_lpf18_create,  sp_lpf18_init, sp_lpf18_compute,
                                                                    sp_lpf18_destroy, &apply,        nullptr};

SXThreePoleLowpassFilterDSP::SXThreePoleLowpassFilterDSP() : SXSoundpipeFilterDSP(kModule, parameters) {}

SXDSPBase* createThreePoleLowpassFilterDSP(int channelCount, double sampleRate) {
    auto* dsp = new SXThreePoleLowpassFilterDSP();
    dsp->init(channelCount, sampleRate);
    return dsp;
}
