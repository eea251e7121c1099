/*
 * Plugs Soundpipe's pshift module into the shared filter kernel through a table of its functions.
 */
#include "SXPitchShifterDSP.h"

// Indices into v follow the order of `parameters`: shift, window, crossfade.
void SXPitchShifterDSP::apply(sp_pshift* m, const float* v) {
    *m->shift = v[0];
    *m->window = v[1];
    *m->xfade = v[2];
}

const SXFilterModule<sp_pshift> SXPitchShifterDSP::kModule{sp_pshift_create, sp_pshift_init, sp_pshift_compute, sp_pshift_destroy, &apply, nullptr};

SXPitchShifterDSP::SXPitchShifterDSP() : SXSoundpipeFilterDSP(kModule, parameters) {}

SXDSPBase* createPitchShifterDSP(int channelCount, double sampleRate) {
    auto* dsp = new SXPitchShifterDSP();
    dsp->init(channelCount, sampleRate);
    return dsp;
}
