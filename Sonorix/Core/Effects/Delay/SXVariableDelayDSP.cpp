#include "SXVariableDelayDSP.h"

namespace {

// Every delay time up to the longest is a true delay: the module keeps a few samples beyond it.
constexpr float kLongestDelay = 10;

int initLine(sp_data* sp, sp_vdelay* m) { return sp_vdelay_init(sp, m, kLongestDelay); }

}  // namespace

void SXVariableDelayDSP::apply(sp_vdelay* m, const float* v) {
    m->del = v[0];
    m->feedback = v[1];
}

const SXFilterModule<sp_vdelay> SXVariableDelayDSP::kModule{sp_vdelay_create, initLine, sp_vdelay_compute,
                                                            sp_vdelay_destroy, &apply};

SXVariableDelayDSP::SXVariableDelayDSP() : SXSoundpipeFilterDSP(kModule, parameters) {}

SXDSPBase* createVariableDelayDSP(int channelCount, double sampleRate) {
    auto* dsp = new SXVariableDelayDSP();
    dsp->init(channelCount, sampleRate);
    return dsp;
}
