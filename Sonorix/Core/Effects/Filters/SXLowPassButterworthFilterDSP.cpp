#include "SXLowPassButterworthFilterDSP.h"

#include <array>

namespace {

constexpr std::array<SXFilterParameter, 1> kParameters{{
    {12.0f, 20000.0f, 1000.0f},  // cutoffFrequency
}};

void apply(sp_butlp* m, const float* v) { m->freq = v[0]; }

const SXFilterModule<sp_butlp> kModule{sp_butlp_create,  sp_butlp_init, sp_butlp_compute,
                                       sp_butlp_destroy, &apply,        nullptr};

}  // namespace

SXLowPassButterworthFilterDSP::SXLowPassButterworthFilterDSP() : SXSoundpipeFilterDSP(kModule, kParameters) {}

SXDSPBase* createLowPassButterworthFilterDSP(int channelCount, double sampleRate) {
    auto* dsp = new SXLowPassButterworthFilterDSP();
    dsp->init(channelCount, sampleRate);
    return dsp;
}
