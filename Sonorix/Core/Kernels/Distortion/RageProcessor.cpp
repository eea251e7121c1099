#include "RageProcessor.h"

#include "Arctangents.h"

#include <cmath>
#include <cstring>

RageProcessor::RageProcessor(int32_t rate) : sampleRate(rate) { filter.calc_filter_coeffs(4400, double(rate)); }

void RageProcessor::normalise(float positiveShape, float negativeShape) {
    // The normalisers change only with the shapes, which hold still between ramps.
    if (positiveShape != normalisedPositiveShape) {
        normalisedPositiveShape = positiveShape;
        positiveNormaliser = 1.0f / std::atan(positiveShape);
    }
    if (negativeShape != normalisedNegativeShape) {
        normalisedNegativeShape = negativeShape;
        negativeNormaliser = 1.0f / std::atan(negativeShape);
    }
}

void RageProcessor::setShape(float shape) {
    runShape = shape;
    normalise(shape, shape);
}

float RageProcessor::doRage(float x, float positiveShape, float negativeShape) {
    normalise(positiveShape, negativeShape);
    for (int32_t i = 0; i < stageCount; ++i) {
        const bool negative = x < 0;
        const float k = negative ? negativeShape : positiveShape;
        x = std::atan(x * k) * (negative ? negativeNormaliser : positiveNormaliser);
        if (i % 2 == 0) x = -x;
    }
    return filter.filter(x);
}

namespace {

// One stage over a run, a vector of samples at a time (the last, partial one padded with zeros): each sample's
// shape, arctangent and normaliser, its sign turned if asked; the first stage takes the source times the gain.
// Stage by stage rather than sample by sample, so that the arctangent's constants stay put across the run. The
// block arctangent gives the library's arctangent lane by lane.
template <typename Floats, bool First>
[[gnu::always_inline]] inline void saturateStage(const float* from, float* to, uint32_t count, const Floats& gain,
                                                 const Floats& shape, const Floats& normaliser, bool turn) {
    constexpr uint32_t lanes = Arctangents::kLanes<Floats>;
    const auto step = [&](Floats& x) __attribute__((always_inline)) {
        if constexpr (First) x = x * gain;
        x = Arctangents::of(x * shape) * normaliser;
        if (turn) x = -x;
    };
    uint32_t done = 0;
    for (; done + lanes <= count; done += lanes) {
        Floats x;
        std::memcpy(&x, from + done, sizeof x);
        step(x);
        std::memcpy(to + done, &x, sizeof x);
    }
    if (done < count) {
        const std::size_t rest = (count - done) * sizeof(float);
        Floats x{};
        std::memcpy(&x, from + done, rest);
        step(x);
        std::memcpy(to + done, &x, rest);
    }
}

template <typename Floats>
[[gnu::always_inline]] inline void saturateRunOf(const float* source, float gain, float shape, float normaliser,
                                                 int32_t stages, float* destination, uint32_t count) {
    using Arctangents::splat;
    const Floats gains = splat<Floats>(gain), shapes = splat<Floats>(shape), normalisers = splat<Floats>(normaliser);
    if (stages <= 0) {
        for (uint32_t i = 0; i < count; ++i) destination[i] = source[i] * gain;
        return;
    }
    // The first stage turns the sign.
    saturateStage<Floats, true>(source, destination, count, gains, shapes, normalisers, true);
    for (int32_t i = 1; i < stages; ++i)
        saturateStage<Floats, false>(destination, destination, count, gains, shapes, normalisers, i % 2 == 0);
}

void saturateFourAtATime(const float* source, float gain, float shape, float normaliser, int32_t stages,
                         float* destination, uint32_t count) {
    saturateRunOf<Arctangents::Floats4>(source, gain, shape, normaliser, stages, destination, count);
}

// The same operations eight lanes wide where the processor has them; nothing fused, as everywhere.
[[gnu::target("avx2")]] void saturateEightAtATime(const float* source, float gain, float shape, float normaliser,
                                                  int32_t stages, float* destination, uint32_t count) {
    saturateRunOf<Arctangents::Floats8>(source, gain, shape, normaliser, stages, destination, count);
}

// Asked once as the library loads, before any render.
const bool kEightLanes = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

}  // namespace

void RageProcessor::saturateRun(const float* source, float gain, float* destination, uint32_t count) const {
    // Both signs share the shape and hence the normaliser: the choice by sign that doRage makes picks equal
    // values here.
    (kEightLanes ? saturateEightAtATime : saturateFourAtATime)(source, gain, runShape, positiveNormaliser,
                                                               stageCount, destination, count);
}
