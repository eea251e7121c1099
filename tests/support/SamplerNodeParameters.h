#pragma once

// A sampler node's parameters as its tests start from: full volume, every envelope's sustain at full, the filter
// off but open, tuned to A at 440 Hz with full key tracking; vibratos at 5 Hz with no depth; glide on.

#include "SXSampler.h"

inline SXSamplerParameters samplerTestParameters() {
    SXSamplerParameters p{};
    p.masterVolume = 1;
    p.vibratoFrequency = 5;
    p.voiceVibratoFrequency = 5;
    p.filterCutoff = 4;
    p.filterStrength = 20;
    p.sustainLevel = 1;
    p.filterSustainLevel = 1;
    p.pitchSustainLevel = 1;
    p.oscWidth = 10;
    p.isGlideOn = true;
    p.userCutoff = 22050;
    p.keyATuning = 440;
    p.keyTracking = 1;
    return p;
}
