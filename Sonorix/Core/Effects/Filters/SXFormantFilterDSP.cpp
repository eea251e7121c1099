#include "SXFormantFilterDSP.h"

#include <array>

namespace {

constexpr std::array<SXFilterParameter, 3> kParameters{{
    {12.0f, 20000.0f, 1000.0f},  // centerFrequency
    {0.0f, 0.1f, 0.007f},        // attackDuration
    {0.0f, 0.1f, 0.04f},         // decayDuration
}};

void apply(sp_fofilt* m, const float* v) {
    m->freq = v[0];
    m->atk = v[1];
    m->dec = v[2];
}

const SXFilterModule<sp_fofilt> kModule{sp_fofilt_create,  sp_fofilt_init, sp_fofilt_compute,
                                        sp_fofilt_destroy, &apply,         nullptr};

}  // namespace

SXFormantFilterDSP::SXFormantFilterDSP() : SXSoundpipeFilterDSP(kModule, kParameters) {}

SXDSPBase* createFormantFilterDSP(int channelCount, double sampleRate) {
    auto* dsp = new SXFormantFilterDSP();
    dsp->init(channelCount, sampleRate);
    return dsp;
}
