#include "ADSREnvelope.h"

#include "EnvelopeCurvature.h"

namespace SonorixCore {

void ADSREnvelope::init(CurvatureType curvature) {
    const EnvelopeCurvature c = EnvelopeCurvature::forType(curvature);
    ADSREnvelopeParameters& p = *parameters;
    const int damping = int(0.01 * double(p.sampleRate));   // about 10 ms
    const double sustain = p.sustainFraction;
    p.segmentsToSustain = {{
        {0.0, 0.0, 0.0, -1},
        {1.0, 0.0, 0.0, damping},
        {0.0, 1.0, c.attack, int(p.attackSamples)},
        {1.0, sustain, c.decay, int(p.decaySamples)},
        {sustain, sustain, 0.0, -1},
    }};
    releaseSegment = {sustain, 0.0, c.release, int(p.releaseSamples)};
    segments.setSize(6);
    generator.reset(&segments, kIdle);
}

void ADSREnvelope::updateParams() {
    if (segments.size() < 6) return;
    ADSREnvelopeParameters& p = *parameters;
    const double sustain = p.sustainFraction;
    auto& shared = p.segmentsToSustain;
    shared[kAttack].length = int(p.attackSamples);
    shared[kDecay].targetLevel = sustain;
    shared[kDecay].length = int(p.decaySamples);
    shared[kSustain].startLevel = shared[kSustain].targetLevel = sustain;
    releaseSegment.startLevel = sustain;
    releaseSegment.length = int(p.releaseSamples);
}

void ADSREnvelope::release() {
    if (segments.size() < 6) return;
    const float level = float(generator.isHorizontal() ? generator.currentTarget() : generator.currentOutput());
    releaseSegment.startLevel = level;
    generator.advanceToSegment(kRelease);
}

} // namespace SonorixCore
