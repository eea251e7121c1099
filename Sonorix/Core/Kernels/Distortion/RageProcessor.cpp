#include "RageProcessor.h"

#include <cmath>

RageProcessor::RageProcessor(int32_t rate) : sampleRate(rate) { filter.calc_filter_coeffs(4400, double(rate)); }

float RageProcessor::doRage(float x, float positiveShape, float negativeShape) {
    for (int32_t i = 0; i < stageCount; ++i) {
        const float k = x < 0 ? negativeShape : positiveShape;
        x = std::atan(x * k) * (1.0f / std::atan(k));
        if (i % 2 == 0) x = -x;
    }
    return filter.filter(x);
}
