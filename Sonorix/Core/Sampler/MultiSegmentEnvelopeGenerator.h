#pragma once

#include "ExponentialSegmentGenerator.h"

namespace SonorixCore {

// Walks a list of segments (built by the envelope), one generator step at a time.
class MultiSegmentEnvelopeGenerator : public ExponentialSegmentGenerator {
public:
    struct SegmentDescriptor {
        double startLevel;
        double targetLevel;
        double curve;     // 0 or less: straight; above 0: exponential
        int length;       // steps; 0: empty (skipped where skipping applies); -1: endless
    };
    // An envelope's segments: the first ones read from a list that every envelope of one set of parameters
    // shares (they are alike for all of its voices), the rest, which a release rewrites with the level it
    // leaves from, the envelope's own.
    class Segments {
    public:
        Segments(const SegmentDescriptor* shared, SegmentDescriptor* own, int ownFrom)
            : shared(shared), own(own), ownFrom(ownFrom) {}
        Segments(const Segments&) = delete;
        Segments& operator=(const Segments&) = delete;

        void shareFrom(const SegmentDescriptor* list) { shared = list; }
        // None until the envelope has built its segments.
        int size() const { return count; }
        void setSize(int segmentCount) { count = segmentCount; }
        const SegmentDescriptor& operator[](int index) const {
            return index < ownFrom ? shared[index] : own[index - ownFrom];
        }

    private:
        const SegmentDescriptor* shared;
        SegmentDescriptor* own;
        int ownFrom;
        int count = 0;
    };

    void reset(const Segments* list, int index) {
        segments = list;
        currentSegmentIndex = index;
        setupCurSeg();
    }

    void setupCurSeg() {
        if (!segments || currentSegmentIndex < 0 || currentSegmentIndex >= int(segments->size())) {
            ExponentialSegmentGenerator::reset(0.0, 0.0, 0.0, -1);   // no list yet: idle at level 0
            return;
        }
        const SegmentDescriptor& s = (*segments)[currentSegmentIndex];
        ExponentialSegmentGenerator::reset(s.startLevel, s.targetLevel, s.curve, s.length);
    }

    // Moves past empty segments; running off the end of the list falls back to the idle segment 0.
    bool skipEmptySegments() {
        const int count = segments ? int(segments->size()) : 0;
        while (currentSegmentIndex < count && (*segments)[currentSegmentIndex].length == 0) ++currentSegmentIndex;
        if (currentSegmentIndex >= count) {
            currentSegmentIndex = 0;
            setupCurSeg();
            return false;
        }
        return true;
    }

    // Enters a segment from its own start level.
    void startAtSegment(int index) {
        currentSegmentIndex = index;
        if (skipEmptySegments()) setupCurSeg();
    }

    // Enters a segment from the level reached; a level-holding segment holds that level.
    void advanceToSegment(int index) {
        currentSegmentIndex = index;
        if (!skipEmptySegments()) return;
        const SegmentDescriptor& s = (*segments)[currentSegmentIndex];
        const double targetLevel = s.startLevel == s.targetLevel ? output : s.targetLevel;
        ExponentialSegmentGenerator::reset(output, targetLevel, s.curve, s.length);
    }

    // One step; a completed segment hands over to the next one (or back to idle after the last).
    float stepWithAdvance() {
        bool completed = false;
        const float level = step(completed);
        if (completed) {
            ++currentSegmentIndex;
            if (currentSegmentIndex < int(segments->size())) setupCurSeg();
            else reset(segments, 0);
        }
        return level;
    }

    int segmentIndex() const { return currentSegmentIndex; }

private:
    const Segments* segments = nullptr;
    int currentSegmentIndex = 0;
};

} // namespace SonorixCore
