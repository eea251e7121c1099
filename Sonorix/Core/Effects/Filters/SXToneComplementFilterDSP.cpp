#include "SXToneComplementFilterDSP.h"

#include <array>

namespace {

constexpr std::array<SXFilterParameter, 1> kParameters{{
    {12.0f, 20000.0f, 1000.0f},  // halfPowerPoint
}};

void apply(sp_atone* m, const float* v) { m->hp = v[0]; }

const SXFilterModule<sp_atone> kModule{sp_atone_create,  sp_atone_init, sp_atone_compute,
                                       sp_atone_destroy, &apply,        nullptr};

}  // namespace

SXToneComplementFilterDSP::SXToneComplementFilterDSP() : SXSoundpipeFilterDSP(kModule, kParameters) {}

SXDSPBase* createToneComplementFilterDSP(int channelCount, double sampleRate) {
    auto* dsp = new SXToneComplementFilterDSP();
    dsp->init(channelCount, sampleRate);
    return dsp;
}
