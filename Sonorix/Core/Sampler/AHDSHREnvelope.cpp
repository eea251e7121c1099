#include "AHDSHREnvelope.h"

#include "EnvelopeCurvature.h"

namespace SonorixCore {

void AHDSHREnvelope::init(CurvatureType curvature) {
    const EnvelopeCurvature c = EnvelopeCurvature::forType(curvature);
    const AHDSHREnvelopeParameters& p = *parameters;
    const int damping = int(0.01 * double(p.sampleRate));   // about 10 ms
    const double sustain = p.sustainFraction;
    segments.clear();
    segments.push_back({0.0, 0.0, 0.0, -1});
    segments.push_back({1.0, 0.0, 0.0, damping});
    segments.push_back({0.0, 1.0, c.attack, int(p.attackSamples)});
    segments.push_back({1.0, 1.0, 0.0, int(p.holdSamples)});
    segments.push_back({1.0, sustain, c.decay, int(p.decaySamples)});
    segments.push_back({sustain, sustain, 0.0, -1});
    segments.push_back({sustain, sustain, 0.0, int(p.releaseHoldSamples)});
    segments.push_back({sustain, 0.0, c.release, int(p.releaseSamples)});
    generator.reset(&segments, kIdle);
}

void AHDSHREnvelope::updateParams() {
    if (segments.size() < 8) return;
    const AHDSHREnvelopeParameters& p = *parameters;
    const double sustain = p.sustainFraction;
    segments[kAttack].length = int(p.attackSamples);
    segments[kHold].startLevel = segments[kHold].targetLevel = 1.0;
    segments[kHold].length = int(p.holdSamples);
    segments[kDecay].targetLevel = sustain;
    segments[kDecay].length = int(p.decaySamples);
    segments[kSustain].startLevel = segments[kSustain].targetLevel = sustain;
    segments[kReleaseHold].startLevel = segments[kReleaseHold].targetLevel = sustain;
    segments[kReleaseHold].length = int(p.releaseHoldSamples);
    segments[kRelease].startLevel = sustain;
    segments[kRelease].length = int(p.releaseSamples);
}

void AHDSHREnvelope::release() {
    if (segments.size() < 8) return;
    const float level = float(generator.isHorizontal() ? generator.currentTarget() : generator.currentOutput());
    segments[kReleaseHold].startLevel = segments[kReleaseHold].targetLevel = level;
    segments[kRelease].startLevel = level;
    generator.advanceToSegment(kReleaseHold);
}

} // namespace SonorixCore
