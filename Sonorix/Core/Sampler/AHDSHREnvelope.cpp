/*
 * Fills and updates the eight-segment table shared by the envelopes of one parameter set, and
 * handles release and quick fade-out. Only the release level belongs to the single envelope.
 * init() must run first, with parameters set, since the other methods return while the list has
 * fewer than eight segments.
 */
#include "AHDSHREnvelope.h"

#include "EnvelopeCurvature.h"

#include <algorithm>
#include <cmath>

namespace SonorixCore {

void AHDSHREnvelope::init(CurvatureType curvature) {
    const EnvelopeCurvature c = EnvelopeCurvature::forType(curvature);
    AHDSHREnvelopeParameters& p = *parameters;
    const int damping = int(0.01 * double(p.sampleRate));   // about 10 ms
    const double sustain = p.sustainFraction;
    // Rows must keep the order of the Segment enum, as updateParams() indexes them by it.
    p.segments = {{
        {0.0, 0.0, 0.0, -1},
        {1.0, 0.0, 0.0, damping},
        {0.0, 1.0, c.attack, int(p.attackSamples)},
        {1.0, 1.0, 0.0, int(p.holdSamples)},
        {1.0, sustain, c.decay, int(p.decaySamples)},
        {sustain, sustain, 0.0, -1},
        {sustain, sustain, 0.0, int(p.releaseHoldSamples)},
        {sustain, 0.0, c.release, int(p.releaseSamples)},
    }};
    segments.setReleaseLevel(sustain);
    segments.setSize(8);
    generator.reset(&segments, kIdle);
}

// Rewrites lengths and levels in place; the curves and the damping length remain those of init().
void AHDSHREnvelope::updateParams() {
    if (segments.size() < 8) return;
    AHDSHREnvelopeParameters& p = *parameters;
    const double sustain = p.sustainFraction;
    auto& s = p.segments;
    s[kAttack].length = int(p.attackSamples);
    s[kHold].startLevel = s[kHold].targetLevel = 1.0;
    s[kHold].length = int(p.holdSamples);
    s[kDecay].targetLevel = sustain;
    s[kDecay].length = int(p.decaySamples);
    s[kSustain].startLevel = s[kSustain].targetLevel = sustain;
    s[kReleaseHold].startLevel = s[kReleaseHold].targetLevel = sustain;
    s[kReleaseHold].length = int(p.releaseHoldSamples);
    s[kRelease].startLevel = sustain;
    s[kRelease].length = int(p.releaseSamples);
    segments.setReleaseLevel(sustain);
}

void AHDSHREnvelope::fadeOut() {
    if (segments.size() < 8) return;
    constexpr double kFadeOutSeconds = 0.005;
    // At 2756.25 steps a second this is 13.78, rounded to 14. The minimum of 1 covers low rates,
    // where rounding would give 0.
    const int steps = std::max(1, int(std::lround(kFadeOutSeconds * double(parameters->sampleRate))));
    // The shared table is not written, so restart() keeps its longer damping.
    generator.advanceToSegment(kDamping, steps);
}

void AHDSHREnvelope::release() {
    if (segments.size() < 8) return;
    // The level is stored before the move to the release hold, which keeps it for
    // releaseHoldSamples before the fall begins.
    const float level = float(generator.isHorizontal() ? generator.currentTarget() : generator.currentOutput());
    segments.setReleaseLevel(level);
    generator.advanceToSegment(kReleaseHold);
}

} // namespace SonorixCore
