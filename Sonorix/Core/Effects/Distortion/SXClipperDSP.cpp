#include "SXClipperDSP.h"

namespace {

void apply(sp_clip* m, const float* v) {
    m->lim = v[0];
}

const SXFilterModule<sp_clip> kModule{sp_clip_create, sp_clip_init, sp_clip_compute, sp_clip_destroy, &apply, nullptr};

}  // namespace

SXClipperDSP::SXClipperDSP() : SXSoundpipeFilterDSP(kModule, parameters) {}

SXDSPBase* createClipperDSP(int channelCount, double sampleRate) {
    auto* dsp = new SXClipperDSP();
    dsp->init(channelCount, sampleRate);
    return dsp;
}
