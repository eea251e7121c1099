#include "SXEqualizerFilterDSP.h"

#include <array>

namespace {

constexpr std::array<SXFilterParameter, 3> kParameters{{
    {12.0f, 20000.0f, 1000.0f},  // centerFrequency
    {0.0f, 20000.0f, 100.0f},    // bandwidth
    {0.0f, 10.0f, 10.0f},        // gain
}};

void apply(sp_eqfil* m, const float* v) {
    m->freq = v[0];
    m->bw = v[1];
    m->gain = v[2];
}

const SXFilterModule<sp_eqfil> kModule{sp_eqfil_create,  sp_eqfil_init, sp_eqfil_compute,
                                       sp_eqfil_destroy, &apply,        nullptr};

}  // namespace

SXEqualizerFilterDSP::SXEqualizerFilterDSP() : SXSoundpipeFilterDSP(kModule, kParameters) {}

SXDSPBase* createEqualizerFilterDSP(int channelCount, double sampleRate) {
    auto* dsp = new SXEqualizerFilterDSP();
    dsp->init(channelCount, sampleRate);
    return dsp;
}
