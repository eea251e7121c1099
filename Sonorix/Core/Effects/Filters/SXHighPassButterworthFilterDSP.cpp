#include "SXHighPassButterworthFilterDSP.h"

#include <array>

namespace {

constexpr std::array<SXFilterParameter, 1> kParameters{{
    {12.0f, 20000.0f, 500.0f},  // cutoffFrequency
}};

void apply(sp_buthp* m, const float* v) { m->freq = v[0]; }

const SXFilterModule<sp_buthp> kModule{sp_buthp_create,  sp_buthp_init, sp_buthp_compute,
                                       sp_buthp_destroy, &apply,        nullptr};

}  // namespace

SXHighPassButterworthFilterDSP::SXHighPassButterworthFilterDSP() : SXSoundpipeFilterDSP(kModule, kParameters) {}

SXDSPBase* createHighPassButterworthFilterDSP(int channelCount, double sampleRate) {
    auto* dsp = new SXHighPassButterworthFilterDSP();
    dsp->init(channelCount, sampleRate);
    return dsp;
}
