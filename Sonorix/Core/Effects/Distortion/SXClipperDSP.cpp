/*
 * Connects Soundpipe's clipper to the shared filter class, with apply copying the one parameter
 * value into the module's limit.
 */
#include "SXClipperDSP.h"

void SXClipperDSP::apply(sp_clip* m, const float* v) {
    m->lim = v[0];
}

const SXFilterModule<sp_clip> SXClipperDSP::kModule{sp_clip_create, sp_clip_init, sp_clip_compute, sp_clip_destroy, &apply, nullptr};

SXClipperDSP::SXClipperDSP() : SXSoundpipeFilterDSP(kModule, parameters) {}

SXDSPBase* createClipperDSP(int channelCount, double sampleRate) {
    auto* dsp = new SXClipperDSP();
    dsp->init(channelCount, sampleRate);
    return dsp;
}
