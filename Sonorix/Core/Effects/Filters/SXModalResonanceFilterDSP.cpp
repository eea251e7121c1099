#include "SXModalResonanceFilterDSP.h"

#include <array>

namespace {

constexpr std::array<SXFilterParameter, 2> kParameters{{
    {12.0f, 20000.0f, 500.0f},  // frequency
    {0.0f, 100.0f, 50.0f},      // qualityFactor
}};

void apply(sp_mode* m, const float* v) {
    m->freq = v[0];
    m->q = v[1];
}

const SXFilterModule<sp_mode> kModule{sp_mode_create, sp_mode_init, sp_mode_compute, sp_mode_destroy, &apply, nullptr};

}  // namespace

SXModalResonanceFilterDSP::SXModalResonanceFilterDSP() : SXSoundpipeFilterDSP(kModule, kParameters) {}

SXDSPBase* createModalResonanceFilterDSP(int channelCount, double sampleRate) {
    auto* dsp = new SXModalResonanceFilterDSP();
    dsp->init(channelCount, sampleRate);
    return dsp;
}
