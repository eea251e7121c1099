#include "SXKorgLowPassFilterDSP.h"

#include <array>

namespace {

constexpr std::array<SXFilterParameter, 3> kParameters{{
    {0.0f, 22050.0f, 1000.0f},  // cutoffFrequency
    {0.0f, 2.0f, 1.0f},         // resonance
    {0.0f, 10.0f, 0.0f},        // saturation
}};

void apply(sp_wpkorg35* m, const float* v) {
    m->cutoff = v[0] - 0.0001f;
    m->res = v[1];
    m->saturation = v[2];
}

const SXFilterModule<sp_wpkorg35> kModule{sp_wpkorg35_create,  sp_wpkorg35_init, sp_wpkorg35_compute,
                                          sp_wpkorg35_destroy, &apply,           nullptr};

}  // namespace

SXKorgLowPassFilterDSP::SXKorgLowPassFilterDSP() : SXSoundpipeFilterDSP(kModule, kParameters) {}

SXDSPBase* createKorgLowPassFilterDSP(int channelCount, double sampleRate) {
    auto* dsp = new SXKorgLowPassFilterDSP();
    dsp->init(channelCount, sampleRate);
    return dsp;
}
