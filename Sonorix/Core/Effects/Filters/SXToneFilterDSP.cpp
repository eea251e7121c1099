/*
 * Drives the sp_tone low-pass through the shared filter kernel, copying one value, the half-power
 * point in hertz, into the module's hp.
 */
#include "SXToneFilterDSP.h"

void SXToneFilterDSP::apply(sp_tone* m, const float* v) { m->hp = v[0]; }

const SXFilterModule<sp_tone> SXToneFilterDSP::kModule{sp_tone_create, sp_tone_init, sp_tone_compute, sp_tone_destroy, &apply, nullptr};

SXToneFilterDSP::SXToneFilterDSP() : SXSoundpipeFilterDSP(kModule, parameters) {}

SXDSPBase* createToneFilterDSP(int channelCount, double sampleRate) {
    auto* dsp = new SXToneFilterDSP();
    dsp->init(channelCount, sampleRate);
    return dsp;
}
