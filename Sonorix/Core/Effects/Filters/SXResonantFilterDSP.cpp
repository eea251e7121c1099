#include "SXResonantFilterDSP.h"

#include <array>

namespace {

constexpr std::array<SXFilterParameter, 2> kParameters{{
    {100.0f, 20000.0f, 4000.0f},  // frequency
    {0.0f, 10000.0f, 1000.0f},    // bandwidth
}};

void apply(sp_reson* m, const float* v) {
    m->freq = v[0];
    m->bw = v[1];
}

const SXFilterModule<sp_reson> kModule{sp_reson_create,  sp_reson_init, sp_reson_compute,
                                       sp_reson_destroy, &apply,        nullptr};

}  // namespace

SXResonantFilterDSP::SXResonantFilterDSP() : SXSoundpipeFilterDSP(kModule, kParameters) {}

SXDSPBase* createResonantFilterDSP(int channelCount, double sampleRate) {
    auto* dsp = new SXResonantFilterDSP();
    dsp->init(channelCount, sampleRate);
    return dsp;
}
