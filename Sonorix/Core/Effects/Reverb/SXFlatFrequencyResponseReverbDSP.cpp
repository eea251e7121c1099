/*
 * Runs Soundpipe's allpass module in the shared filter kernel, with reverberation time as the sole
 * parameter.
 */
#include "SXFlatFrequencyResponseReverbDSP.h"

void SXFlatFrequencyResponseReverbDSP::apply(sp_allpass* m, const float* v) { m->revtime = v[0]; }

// sp_allpass_init needs a loop time, so the plain init slot is null and it fills the last one.
const SXFilterModule<sp_allpass> SXFlatFrequencyResponseReverbDSP::kModule{sp_allpass_create, nullptr, sp_allpass_compute, sp_allpass_destroy, &apply,
                                                                           nullptr,           nullptr, sp_allpass_init};

SXFlatFrequencyResponseReverbDSP::SXFlatFrequencyResponseReverbDSP() : SXSoundpipeFilterDSP(kModule, parameters) {}

SXDSPBase* createFlatFrequencyResponseReverbDSP(int channelCount, double sampleRate) {
    auto* dsp = new SXFlatFrequencyResponseReverbDSP();
    dsp->init(channelCount, sampleRate);
    return dsp;
}
