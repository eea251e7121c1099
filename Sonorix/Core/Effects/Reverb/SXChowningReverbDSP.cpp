/*
 * Runs Soundpipe's jcrev module in the shared filter kernel.
 */
#include "SXChowningReverbDSP.h"

// Empty because `parameters` has no entries: there is no value to copy into the module.
void SXChowningReverbDSP::apply(sp_jcrev*, const float*) {}

const SXFilterModule<sp_jcrev> SXChowningReverbDSP::kModule{sp_jcrev_create, sp_jcrev_init, sp_jcrev_compute, sp_jcrev_destroy, &apply};

SXChowningReverbDSP::SXChowningReverbDSP() : SXSoundpipeFilterDSP(kModule, parameters) {}

SXDSPBase* createChowningReverbDSP(int channelCount, double sampleRate) {
    auto* dsp = new SXChowningReverbDSP();
    dsp->init(channelCount, sampleRate);
    return dsp;
}
