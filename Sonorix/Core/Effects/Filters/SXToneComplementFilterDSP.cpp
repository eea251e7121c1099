/*
 * Drives the sp_atone high-pass through the shared filter kernel, with the half-power point as its
 * one parameter.
 */
#include "SXToneComplementFilterDSP.h"

void SXToneComplementFilterDSP::apply(sp_atone* m, const float* v) { m->hp = v[0]; }

const SXFilterModule<sp_atone> SXToneComplementFilterDSP::kModule{sp_atone_create,  sp_atone_init, sp_atone_compute,
                                                                  sp_atone_destroy, &apply,        nullptr};

SXToneComplementFilterDSP::SXToneComplementFilterDSP() : SXSoundpipeFilterDSP(kModule, parameters) {}

// C linkage comes from the header's declaration, so the include must stay.
SXDSPBase* createToneComplementFilterDSP(int channelCount, double sampleRate) {
    auto* dsp = new SXToneComplementFilterDSP();
    dsp->init(channelCount, sampleRate);
    return dsp;
}
