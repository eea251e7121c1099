/*
 * Runs Soundpipe's revsc module in the shared filter kernel.
 */
#include "SXCostelloReverbDSP.h"

void SXCostelloReverbDSP::apply(sp_revsc* m, const float* v) {
    m->feedback = v[0];
    m->lpfreq = v[1];
}

// The usual compute slot is null: sp_revsc_compute takes two inputs and two outputs, so it fills
// the last slot.
const SXFilterModule<sp_revsc> SXCostelloReverbDSP::kModule{sp_revsc_create, sp_revsc_init, nullptr, sp_revsc_destroy, &apply,
                                                            nullptr,         sp_revsc_compute};

SXCostelloReverbDSP::SXCostelloReverbDSP() : SXSoundpipeFilterDSP(kModule, parameters) {}

SXDSPBase* createCostelloReverbDSP(int channelCount, double sampleRate) {
    auto* dsp = new SXCostelloReverbDSP();
    dsp->init(channelCount, sampleRate);
    return dsp;
}
