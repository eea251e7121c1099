/*
 * Binds Soundpipe's modal resonator to the shared filter kernel.
 */
#include "SXModalResonanceFilterDSP.h"

// Table order again: resonant frequency in Hz, then the quality factor, which has no unit.
void SXModalResonanceFilterDSP::apply(sp_mode* m, const float* v) {
    m->freq = v[0];
    m->q = v[1];
}

const SXFilterModule<sp_mode> SXModalResonanceFilterDSP::kModule{sp_mode_create, sp_mode_init, sp_mode_compute, sp_mode_destroy, &apply, nullptr};

SXModalResonanceFilterDSP::SXModalResonanceFilterDSP() : SXSoundpipeFilterDSP(kModule, parameters) {}

SXDSPBase* createModalResonanceFilterDSP(int channelCount, double sampleRate) {
    auto* dsp = new SXModalResonanceFilterDSP();
    dsp->init(channelCount, sampleRate);
    return dsp;
}
