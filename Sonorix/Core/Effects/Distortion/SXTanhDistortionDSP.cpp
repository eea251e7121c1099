/*
 * Connects Soundpipe's distortion module to the shared filter class; apply reads the values by
 * position, in table order: the two gains, then the positive and the negative shape.
 */
#include "SXTanhDistortionDSP.h"

void SXTanhDistortionDSP::apply(sp_dist* m, const float* v) {
    m->pregain = v[0];
    m->postgain = v[1];
    m->shape1 = v[2];
    m->shape2 = v[3];
}

const SXFilterModule<sp_dist> SXTanhDistortionDSP::kModule{sp_dist_create, sp_dist_init, sp_dist_compute, sp_dist_destroy, &apply, nullptr};

SXTanhDistortionDSP::SXTanhDistortionDSP() : SXSoundpipeFilterDSP(kModule, parameters) {}

SXDSPBase* createTanhDistortionDSP(int channelCount, double sampleRate) {
    auto* dsp = new SXTanhDistortionDSP();
    dsp->init(channelCount, sampleRate);
    return dsp;
}
