/*
 * Binds Soundpipe's Moog ladder filter to the shared filter kernel.
 */
#include "SXMoogLadderDSP.h"

// Index 0 goes to the module's frequency and index 1 to its resonance, so the parameter table must
// keep that order.
void SXMoogLadderDSP::apply(sp_moogladder* m, const float* v) {
    m->freq = v[0];
    m->res = v[1];
}

const SXFilterModule<sp_moogladder> SXMoogLadderDSP::kModule{
                     sp_moogladder_create, sp_moogladder_init, sp_moogladder_compute, sp_moogladder_destroy, &apply, nullptr};

SXMoogLadderDSP::SXMoogLadderDSP() : SXSoundpipeFilterDSP(kModule, parameters) {}

SXDSPBase* createMoogLadderDSP(int channelCount, double sampleRate) {
    auto* dsp = new SXMoogLadderDSP();
    dsp->init(channelCount, sampleRate);
    return dsp;
}
