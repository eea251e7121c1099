#pragma once

#include "ADSREnvelopeParameters.h"
#include "MultiSegmentEnvelopeGenerator.h"

namespace SonorixCore {

// Attack-decay-sustain-release envelope stepped once per render chunk, with a short damping segment
// that lets a restart fall to silence before the attack.
class ADSREnvelope {
public:
    enum CurvatureType { kLinearCurves = 0, kGentleCurves = 1, kSteepCurves = 2 };
    enum Segment { kIdle = 0, kDamping = 1, kAttack = 2, kDecay = 3, kSustain = 4, kRelease = 5 };

    explicit ADSREnvelope(ADSREnvelopeParameters* parameters = nullptr)
        : parameters(parameters), segments(sharedSegments(parameters), kRelease, -1) {}
    ADSREnvelope(const ADSREnvelope&) = delete;
    ADSREnvelope& operator=(const ADSREnvelope&) = delete;

    void setParameters(ADSREnvelopeParameters* p) {
        parameters = p;
        segments.shareFrom(sharedSegments(p));
    }
    // Builds the segments, held by the parameters and shared with every envelope of them.
    void init(CurvatureType curvature = kGentleCurves);
    void updateParams();

    void start() { generator.startAtSegment(kAttack); }
    void restart() { generator.advanceToSegment(kDamping); }
    void release();
    void reset() { generator.reset(&segments, kIdle); }

    float step() { return generator.stepWithAdvance(); }
    int currentSegmentIndex() const { return generator.segmentIndex(); }
    bool isIdle() const { return generator.segmentIndex() == kIdle; }
    const MultiSegmentEnvelopeGenerator::Segments& segmentList() const { return segments; }

private:
    static const MultiSegmentEnvelopeGenerator::SegmentDescriptor* sharedSegments(ADSREnvelopeParameters* p) {
        return p ? p->segments.data() : nullptr;
    }

    ADSREnvelopeParameters* parameters;
    MultiSegmentEnvelopeGenerator generator;
    MultiSegmentEnvelopeGenerator::Segments segments;
};

} // namespace SonorixCore
