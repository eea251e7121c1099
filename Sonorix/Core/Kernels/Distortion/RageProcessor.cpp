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

// One vector of samples through the stages: gain, then each stage's shape, arctangent and normaliser, with the
// first stage's sign turned. The block arctangent gives the library's arctangent lane by lane.
template <typename Floats>
[[gnu::always_inline]] inline void saturateLanes(Floats& x, const Floats& gain, const Floats& shape,
                                                 const Floats& normaliser, int32_t stages) {
    x = x * gain;
    for (int32_t i = 0; i < stages; ++i) {
        x = Arctangents::of(x * shape) * normaliser;
        if (i % 2 == 0) x = -x;
    }
}

// A run, a vector of samples at a time; the last, partial one padded with zeros.
template <typename Floats>
[[gnu::always_inline]] inline void saturateRunOf(const float* source, float gain, float shape, float normaliser,
                                                 int32_t stages, float* destination, uint32_t count) {
    using Arctangents::splat;
    constexpr uint32_t lanes = Arctangents::kLanes<Floats>;
    const Floats gains = splat<Floats>(gain), shapes = splat<Floats>(shape), normalisers = splat<Floats>(normaliser);
    uint32_t done = 0;
    for (; done + lanes <= count; done += lanes) {
        Floats x;
        std::memcpy(&x, source + done, sizeof x);
        saturateLanes(x, gains, shapes, normalisers, stages);
        std::memcpy(destination + done, &x, sizeof x);
    }
    if (done < count) {
        const std::size_t rest = (count - done) * sizeof(float);
        Floats x{};
        std::memcpy(&x, source + done, rest);
        saturateLanes(x, gains, shapes, normalisers, stages);
        std::memcpy(destination + done, &x, rest);
    }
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
