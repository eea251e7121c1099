#pragma once

#include "DravikFilter.h"

#include <bit>
#include <cmath>
#include <cstdint>

// Two arctangent saturation stages, each normalised to reach ±1 at ±1, followed by a gentle 4.4 kHz low-pass.
// The first stage also inverts the sign, so the output is opposite in sign to the input.
class RageProcessor {
public:
    explicit RageProcessor(int32_t sampleRate = 44100);

    // The shapes steepen the curve for positive and for negative samples; both must be non-zero.
    float doRage(float x, float positiveShape, float negativeShape);

    // For a run of samples at one shape for both signs: setShape once, then saturateRun gives, for each of the
    // `count` samples of `source` times `gain`, what doRage(x, shape, shape) feeds its filter, bit for bit, into
    // `destination`. The filter is left to the caller.
    void setShape(float shape);
    void saturateRun(const float* source, float gain, float* destination, uint32_t count) const;
    // Whether saturateRun gives the other's results, sample for sample.
    bool saturatesAs(const RageProcessor& other) const;

    DravikFilter filter;
    int32_t sampleRate;
    int32_t stageCount = 2;

private:
    void normalise(float positiveShape, float negativeShape);

    float runShape = 0;  // the shape setShape took
    float normalisedPositiveShape = 0, positiveNormaliser = 0;
    float normalisedNegativeShape = 0, negativeNormaliser = 0;
};

inline bool RageProcessor::saturatesAs(const RageProcessor& other) const {
    const auto bits = [](float value) { return std::bit_cast<uint32_t>(value); };
    return stageCount == other.stageCount && bits(runShape) == bits(other.runShape) &&
           bits(positiveNormaliser) == bits(other.positiveNormaliser);
}
