/*
 * Feeds three parameters to the sp_autowah module and builds initialised kernels.
 */
#include "SXAutoWahDSP.h"

// The module's fields are pointers, so values are written through them; a mix of 0.25 arrives as
// 25.
void SXAutoWahDSP::apply(sp_autowah* m, const float* v) {
    *m->wah = v[0];
    *m->mix = v[1] * 100.0f;
    *m->level = v[2];
}

const SXFilterModule<sp_autowah> SXAutoWahDSP::kModule{sp_autowah_create, sp_autowah_init, sp_autowah_compute, sp_autowah_destroy, &apply, nullptr};

SXAutoWahDSP::SXAutoWahDSP() : SXSoundpipeFilterDSP(kModule, parameters) {}

SXDSPBase* createAutoWahDSP(int channelCount, double sampleRate) {
    auto* dsp = new SXAutoWahDSP();
    dsp->init(channelCount, sampleRate);
    return dsp;
}
