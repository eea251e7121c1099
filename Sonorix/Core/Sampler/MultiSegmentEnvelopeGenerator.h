#pragma once

#include "ExponentialSegmentGenerator.h"

#include <cstdint>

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
    // An envelope's segments: a list that every envelope of one set of parameters shares (it is alike for all of
    // a sampler's voices), but for the level a release leaves from, which is the envelope's own: the segments
    // from `releaseFrom` on start at it, and the one at `releaseHold` (if any) stays at it.
    class Segments {
    public:
        Segments(const SegmentDescriptor* shared, int releaseFrom, int releaseHold)
            : shared(shared), releaseFrom(int16_t(releaseFrom)), releaseHold(int16_t(releaseHold)) {}
        Segments(const Segments&) = delete;
        Segments& operator=(const Segments&) = delete;

        void shareFrom(const SegmentDescriptor* list) { shared = list; }
        // None until the envelope has built its segments.
        int size() const { return count; }
        void setSize(int segmentCount) { count = int16_t(segmentCount); }
        void setReleaseLevel(double level) { releaseLevel = level; }
        SegmentDescriptor operator[](int index) const {
            SegmentDescriptor segment = shared[index];
            if (index >= releaseFrom) {
                segment.startLevel = releaseLevel;
                if (index == releaseHold) segment.targetLevel = releaseLevel;
            }
            return segment;
        }

    private:
        const SegmentDescriptor* shared;
        double releaseLevel = 0.0;
        // Small, so that a voice's three envelopes keep their hot state close together.
        int16_t releaseFrom;
        int16_t releaseHold;
        int16_t count = 0;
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
        const SegmentDescriptor s = (*segments)[currentSegmentIndex];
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
        const SegmentDescriptor s = (*segments)[currentSegmentIndex];
        const double targetLevel = s.startLevel == s.targetLevel ? output : s.targetLevel;
        ExponentialSegmentGenerator::reset(output, targetLevel, s.curve, s.length);
    }

    // Enters a segment from the level reached, reaching its target in `steps` steps rather than its own length.
    void advanceToSegment(int index, int steps) {
        currentSegmentIndex = index;
        if (!skipEmptySegments()) return;
        ExponentialSegmentGenerator::reset(output, (*segments)[currentSegmentIndex].targetLevel, 0.0, steps);
    }

    // One step; a completed segment hands over to the next one (or back to idle after the last).
    float stepWithAdvance() {
        bool completed = false;
        const float level = step(completed);
        if (completed) [[unlikely]] enterNextSegment();
        return level;
    }

    int segmentIndex() const { return currentSegmentIndex; }

private:
    // Once per segment, not per step: kept out of the step that voices inline.
    [[gnu::noinline]] void enterNextSegment() {
        ++currentSegmentIndex;
        if (currentSegmentIndex < int(segments->size())) setupCurSeg();
        else reset(segments, 0);
    }

    const Segments* segments = nullptr;
    int currentSegmentIndex = 0;
};

} // namespace SonorixCore
