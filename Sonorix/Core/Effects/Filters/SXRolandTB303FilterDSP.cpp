#include "SXRolandTB303FilterDSP.h"

#include <array>

namespace {

constexpr std::array<SXFilterParameter, 4> kParameters{{
    {12.0f, 20000.0f, 500.0f},  // cutoffFrequency
    {0.0f, 2.0f, 0.5f},         // resonance
    {0.0f, 4.0f, 2.0f},         // distortion
    {0.0f, 1.0f, 0.5f},         // resonanceAsymmetry
}};

void apply(sp_tbvcf* m, const float* v) {
    m->fco = v[0];
    m->res = v[1];
    m->dist = v[2];
    m->asym = v[3];
}

const SXFilterModule<sp_tbvcf> kModule{sp_tbvcf_create,  sp_tbvcf_init, sp_tbvcf_compute,
                                       sp_tbvcf_destroy, &apply,        nullptr};

}  // namespace

SXRolandTB303FilterDSP::SXRolandTB303FilterDSP() : SXSoundpipeFilterDSP(kModule, kParameters) {}

SXDSPBase* createRolandTB303FilterDSP(int channelCount, double sampleRate) {
    auto* dsp = new SXRolandTB303FilterDSP();
    dsp->init(channelCount, sampleRate);
    return dsp;
}
