#include "SXThreePoleLowpassFilterDSP.h"

#include <array>

namespace {

constexpr std::array<SXFilterParameter, 3> kParameters{{
    {0.0f, 2.0f, 0.5f},          // distortion
    {12.0f, 20000.0f, 1500.0f},  // cutoffFrequency
    {0.0f, 2.0f, 0.5f},          // resonance
}};

void apply(sp_lpf18* m, const float* v) {
    m->dist = v[0];
    m->cutoff = v[1];
    m->res = v[2];
}

const SXFilterModule<sp_lpf18> kModule{sp_lpf18_create,  sp_lpf18_init, sp_lpf18_compute,
                                       sp_lpf18_destroy, &apply,        nullptr};

}  // namespace

SXThreePoleLowpassFilterDSP::SXThreePoleLowpassFilterDSP() : SXSoundpipeFilterDSP(kModule, kParameters) {}

SXDSPBase* createThreePoleLowpassFilterDSP(int channelCount, double sampleRate) {
    auto* dsp = new SXThreePoleLowpassFilterDSP();
    dsp->init(channelCount, sampleRate);
    return dsp;
}
