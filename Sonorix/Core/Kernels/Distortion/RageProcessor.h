#pragma once

#include "DravikFilter.h"

#include <cstdint>

// Two arctangent saturation stages, each normalised to reach ±1 at ±1, followed by a gentle 4.4 kHz low-pass.
// The first stage also inverts the sign, so the output is opposite in sign to the input.
class RageProcessor {
public:
    explicit RageProcessor(int32_t sampleRate = 44100);

    // The shapes steepen the curve for positive and for negative samples; both must be non-zero.
    float doRage(float x, float positiveShape, float negativeShape);

    DravikFilter filter;
    int32_t sampleRate;
    int32_t stageCount = 2;

private:
    float normalisedPositiveShape = 0, positiveNormaliser = 0;
    float normalisedNegativeShape = 0, negativeNormaliser = 0;
};
