#include "SXAutoWahDSP.h"

namespace {

void apply(sp_autowah* m, const float* v) {
    *m->wah = v[0];
    *m->mix = v[1] * 100.0f;
    *m->level = v[2];
}

const SXFilterModule<sp_autowah> kModule{sp_autowah_create, sp_autowah_init, sp_autowah_compute, sp_autowah_destroy, &apply, nullptr};

}  // namespace

SXAutoWahDSP::SXAutoWahDSP() : SXSoundpipeFilterDSP(kModule, parameters) {}

SXDSPBase* createAutoWahDSP(int channelCount, double sampleRate) {
    auto* dsp = new SXAutoWahDSP();
    dsp->init(channelCount, sampleRate);
    return dsp;
}
