/*
 * Feeds nine parameters to the sp_phaser module in table order and builds initialised kernels.
 */
#include "SXPhaserDSP.h"

void SXPhaserDSP::apply(sp_phaser* m, const float* v) {
    *m->MinNotch1Freq = v[0];
    *m->MaxNotch1Freq = v[1];
    *m->Notch_width = v[2];
    *m->NotchFreq = v[3];
    *m->VibratoMode = v[4];
    *m->depth = v[5];
    *m->feedback_gain = v[6];
    *m->invert = v[7];
    *m->lfobpm = v[8];
}

// The ordinary compute slot is null; sp_phaser_compute sits in the last slot because it handles
// the stereo pair together.
const SXFilterModule<sp_phaser> SXPhaserDSP::kModule{sp_phaser_create, sp_phaser_init, nullptr, sp_phaser_destroy, &apply,
                                                     nullptr,          sp_phaser_compute};

SXPhaserDSP::SXPhaserDSP() : SXSoundpipeFilterDSP(kModule, parameters) {}

SXDSPBase* createPhaserDSP(int channelCount, double sampleRate) {
    auto* dsp = new SXPhaserDSP();
    dsp->init(channelCount, sampleRate);
    return dsp;
}
