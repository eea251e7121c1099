#include "SXMoogLadderDSP.h"

#include <array>

namespace {

constexpr std::array<SXFilterParameter, 2> kParameters{{
    {12.0f, 22050.0f, 1000.0f},  // cutoffFrequency
    {0.0f, 2.0f, 0.5f},          // resonance
}};

void apply(sp_moogladder* m, const float* v) {
    m->freq = v[0];
    m->res = v[1];
}

const SXFilterModule<sp_moogladder> kModule{
    sp_moogladder_create, sp_moogladder_init, sp_moogladder_compute, sp_moogladder_destroy, &apply, nullptr};

}  // namespace

SXMoogLadderDSP::SXMoogLadderDSP() : SXSoundpipeFilterDSP(kModule, kParameters) {}

SXDSPBase* createMoogLadderDSP(int channelCount, double sampleRate) {
    auto* dsp = new SXMoogLadderDSP();
    dsp->init(channelCount, sampleRate);
    return dsp;
}
