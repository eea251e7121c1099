/*
 * Fills and updates the six-segment table that envelopes of the same parameters share, and starts
 * the release. init() has to come first, with parameters set: until then updateParams() and
 * release() do nothing.
 */
#include "ADSREnvelope.h"

#include "EnvelopeCurvature.h"

namespace SonorixCore {

void ADSREnvelope::init(CurvatureType curvature) {
    const EnvelopeCurvature c = EnvelopeCurvature::forType(curvature);
    ADSREnvelopeParameters& p = *parameters;
    const int damping = int(0.01 * double(p.sampleRate));   // about 10 ms
    const double sustain = p.sustainFraction;
    // Rows follow the Segment enum as start, target, curve, length; a length of -1 never ends.
    p.segments = {{
        {0.0, 0.0, 0.0, -1},
        {1.0, 0.0, 0.0, damping},
        {0.0, 1.0, c.attack, int(p.attackSamples)},
        {1.0, sustain, c.decay, int(p.decaySamples)},
        {sustain, sustain, 0.0, -1},
        {sustain, 0.0, c.release, int(p.releaseSamples)},
    }};
    segments.setReleaseLevel(sustain);
    segments.setSize(6);
    generator.reset(&segments, kIdle);
}

// Curves and the damping length stay as init() left them.
void ADSREnvelope::updateParams() {
    if (segments.size() < 6) return;
    ADSREnvelopeParameters& p = *parameters;
    const double sustain = p.sustainFraction;
    auto& s = p.segments;
    s[kAttack].length = int(p.attackSamples);
    s[kDecay].targetLevel = sustain;
    s[kDecay].length = int(p.decaySamples);
    s[kSustain].startLevel = s[kSustain].targetLevel = sustain;
    s[kRelease].startLevel = sustain;
    s[kRelease].length = int(p.releaseSamples);
    segments.setReleaseLevel(sustain);
}

void ADSREnvelope::release() {
    if (segments.size() < 6) return;
    // A flat segment outputs its target. Elsewhere the level reached counts, so a release at 0.4
    // during the attack falls from 0.4, not from sustain.
    const float level = float(generator.isHorizontal() ? generator.currentTarget() : generator.currentOutput());
    segments.setReleaseLevel(level);
    generator.advanceToSegment(kRelease);
}

} // namespace SonorixCore
