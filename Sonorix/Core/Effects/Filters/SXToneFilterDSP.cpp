#include "SXToneFilterDSP.h"

#include <array>

namespace {

constexpr std::array<SXFilterParameter, 1> kParameters{{
    {12.0f, 20000.0f, 1000.0f},  // halfPowerPoint
}};

void apply(sp_tone* m, const float* v) { m->hp = v[0]; }

const SXFilterModule<sp_tone> kModule{sp_tone_create, sp_tone_init, sp_tone_compute, sp_tone_destroy, &apply, nullptr};

}  // namespace

SXToneFilterDSP::SXToneFilterDSP() : SXSoundpipeFilterDSP(kModule, kParameters) {}

SXDSPBase* createToneFilterDSP(int channelCount, double sampleRate) {
    auto* dsp = new SXToneFilterDSP();
    dsp->init(channelCount, sampleRate);
    return dsp;
}
