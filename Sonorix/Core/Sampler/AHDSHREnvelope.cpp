#include "AHDSHREnvelope.h"

#include "EnvelopeCurvature.h"

namespace SonorixCore {

void AHDSHREnvelope::init(CurvatureType curvature) {
    const EnvelopeCurvature c = EnvelopeCurvature::forType(curvature);
    AHDSHREnvelopeParameters& p = *parameters;
    const int damping = int(0.01 * double(p.sampleRate));   // about 10 ms
    const double sustain = p.sustainFraction;
    p.segmentsToSustain = {{
        {0.0, 0.0, 0.0, -1},
        {1.0, 0.0, 0.0, damping},
        {0.0, 1.0, c.attack, int(p.attackSamples)},
        {1.0, 1.0, 0.0, int(p.holdSamples)},
        {1.0, sustain, c.decay, int(p.decaySamples)},
        {sustain, sustain, 0.0, -1},
    }};
    releaseSegments = {{
        {sustain, sustain, 0.0, int(p.releaseHoldSamples)},
        {sustain, 0.0, c.release, int(p.releaseSamples)},
    }};
    segments.setSize(8);
    generator.reset(&segments, kIdle);
}

void AHDSHREnvelope::updateParams() {
    if (segments.size() < 8) return;
    AHDSHREnvelopeParameters& p = *parameters;
    const double sustain = p.sustainFraction;
    auto& shared = p.segmentsToSustain;
    shared[kAttack].length = int(p.attackSamples);
    shared[kHold].startLevel = shared[kHold].targetLevel = 1.0;
    shared[kHold].length = int(p.holdSamples);
    shared[kDecay].targetLevel = sustain;
    shared[kDecay].length = int(p.decaySamples);
    shared[kSustain].startLevel = shared[kSustain].targetLevel = sustain;
    auto& releaseHold = releaseSegments[kReleaseHold - kReleaseHold];
    auto& releaseRamp = releaseSegments[kRelease - kReleaseHold];
    releaseHold.startLevel = releaseHold.targetLevel = sustain;
    releaseHold.length = int(p.releaseHoldSamples);
    releaseRamp.startLevel = sustain;
    releaseRamp.length = int(p.releaseSamples);
}

void AHDSHREnvelope::release() {
    if (segments.size() < 8) return;
    const float level = float(generator.isHorizontal() ? generator.currentTarget() : generator.currentOutput());
    auto& releaseHold = releaseSegments[kReleaseHold - kReleaseHold];
    releaseHold.startLevel = releaseHold.targetLevel = level;
    releaseSegments[kRelease - kReleaseHold].startLevel = level;
    generator.advanceToSegment(kReleaseHold);
}

} // namespace SonorixCore
