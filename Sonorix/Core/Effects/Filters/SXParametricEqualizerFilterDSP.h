#pragma once

#include "SXSoundpipeFilterDSP.h"

#include <array>

// The parametric equaliser members: one module and one field mapping; only the section's mode
// (0 peaking, 1 low shelf, 2 high shelf) differs, set right after every init, before the first compute.
template <int Mode>
class SXParametricEqualizerFilterDSP : public SXSoundpipeFilterDSP<sp_pareq> {
public:
    enum Address : AUParameterAddress { frequencyAddress = 0, gainAddress = 1, qAddress = 2, rampDurationAddress = 3 };

    // The members share ranges and defaults; each names its frequency its own way.
    explicit SXParametricEqualizerFilterDSP(std::span<const SXFilterParameter, 3> parameters)
        : SXSoundpipeFilterDSP(kModule, parameters) {}

private:
    static void apply(sp_pareq* m, const float* v) {
        m->fc = v[0];
        m->v = v[1];
        m->q = v[2];
    }
    static void configure(sp_pareq* m) { m->mode = float(Mode); }
    static constexpr SXFilterModule<sp_pareq> kModule{sp_pareq_create, sp_pareq_init, sp_pareq_compute,
                                                      sp_pareq_destroy,  &apply,       &configure};
};
