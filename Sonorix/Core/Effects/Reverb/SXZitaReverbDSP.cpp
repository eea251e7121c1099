/*
 * Runs Soundpipe's zitarev module in the shared filter kernel.
 */
#include "SXZitaReverbDSP.h"

// Each index is a position in `parameters`; reordering that table alone would send values to the
// wrong controls.
void SXZitaReverbDSP::apply(sp_zitarev* m, const float* v) {
    *m->in_delay = v[0];
    *m->lf_x = v[1];
    *m->rt60_low = v[2];
    *m->rt60_mid = v[3];
    *m->hf_damping = v[4];
    *m->eq1_freq = v[5];
    *m->eq1_level = v[6];
    *m->eq2_freq = v[7];
    *m->eq2_level = v[8];
    *m->mix = v[9];
}

// sp_zitarev_compute handles a left and right sample together, hence the null mono slot.
const SXFilterModule<sp_zitarev> SXZitaReverbDSP::kModule{sp_zitarev_create, sp_zitarev_init, nullptr, sp_zitarev_destroy, &apply,
                                                          nullptr,           sp_zitarev_compute};

SXZitaReverbDSP::SXZitaReverbDSP() : SXSoundpipeFilterDSP(kModule, parameters) {}

SXDSPBase* createZitaReverbDSP(int channelCount, double sampleRate) {
    auto* dsp = new SXZitaReverbDSP();
    dsp->init(channelCount, sampleRate);
    return dsp;
}
