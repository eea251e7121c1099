/*
 * Runs Soundpipe's comb module in the shared filter kernel.
 */
#include "SXCombFilterReverbDSP.h"

void SXCombFilterReverbDSP::apply(sp_comb* m, const float* v) { m->revtime = v[0]; }

// The plain init slot is null because sp_comb_init also takes a loop time, so it goes in a later
// slot.
const SXFilterModule<sp_comb> SXCombFilterReverbDSP::kModule{sp_comb_create, nullptr, sp_comb_compute, sp_comb_destroy, &apply,
                                                             nullptr,        nullptr, sp_comb_init,    false};

SXCombFilterReverbDSP::SXCombFilterReverbDSP() : SXSoundpipeFilterDSP(kModule, parameters) {}

SXDSPBase* createCombFilterReverbDSP(int channelCount, double sampleRate) {
    auto* dsp = new SXCombFilterReverbDSP();
    dsp->init(channelCount, sampleRate);
    return dsp;
}
