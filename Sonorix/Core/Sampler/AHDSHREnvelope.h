#pragma once

#include "AHDSHREnvelopeParameters.h"
#include "MultiSegmentEnvelopeGenerator.h"

namespace SonorixCore {

// Attack-hold-decay-sustain-release-hold-release amplitude envelope stepped once per render chunk, with a
// short damping segment that lets a restart fall to silence before the attack.
class AHDSHREnvelope {
public:
    enum CurvatureType { kLinearCurves = 0, kGentleCurves = 1, kSteepCurves = 2 };
    enum Segment {
        kIdle = 0, kDamping = 1, kAttack = 2, kHold = 3, kDecay = 4, kSustain = 5, kReleaseHold = 6, kRelease = 7
    };

    explicit AHDSHREnvelope(AHDSHREnvelopeParameters* parameters = nullptr)
        : parameters(parameters), segments(sharedSegments(parameters), kReleaseHold, kReleaseHold) {}
    AHDSHREnvelope(const AHDSHREnvelope&) = delete;
    AHDSHREnvelope& operator=(const AHDSHREnvelope&) = delete;

    void setParameters(AHDSHREnvelopeParameters* p) {
        parameters = p;
        segments.shareFrom(sharedSegments(p));
    }
    // Builds the segments, held by the parameters and shared with every envelope of them.
    void init(CurvatureType curvature = kGentleCurves);
    void updateParams();

    void start() { generator.startAtSegment(kAttack); }
    void restart() { generator.advanceToSegment(kDamping); }
    // Falls from the level reached to silence in a few milliseconds, along the damping segment: what a voice
    // told to fall silent at once does (ending when the segment does) so that it stops without a click.
    void fadeOut();
    void release();
    void reset() { generator.reset(&segments, kIdle); }

    float step() { return generator.stepWithAdvance(); }
    // The level reached by the last step (the segment's start before any).
    double level() const { return generator.currentOutput(); }
    int currentSegmentIndex() const { return generator.segmentIndex(); }
    bool isIdle() const { return generator.segmentIndex() == kIdle; }
    const MultiSegmentEnvelopeGenerator::Segments& segmentList() const { return segments; }

private:
    static const MultiSegmentEnvelopeGenerator::SegmentDescriptor* sharedSegments(AHDSHREnvelopeParameters* p) {
        return p ? p->segments.data() : nullptr;
    }

    AHDSHREnvelopeParameters* parameters;
    MultiSegmentEnvelopeGenerator generator;
    MultiSegmentEnvelopeGenerator::Segments segments;
};

} // namespace SonorixCore
