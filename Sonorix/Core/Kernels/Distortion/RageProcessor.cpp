#include "RageProcessor.h"

#include <cmath>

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
