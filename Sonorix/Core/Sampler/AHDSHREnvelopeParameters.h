#pragma once

#include "MultiSegmentEnvelopeGenerator.h"

#include <array>

namespace SonorixCore {

// Shared by every voice's amplitude envelope; lengths count envelope steps.
struct AHDSHREnvelopeParameters {
    float sampleRate = 44100.0f;   // steps per second
    float attackSamples = 0.0f;
    float holdSamples = 0.0f;
    float decaySamples = 0.0f;
    float releaseHoldSamples = 0.0f;
    float releaseSamples = 0.0f;
    float sustainFraction = 1.0f;
    // The segments every envelope of these parameters walks (each from its own release level): built by the
    // envelopes (all with one curvature) from the values above, held here once rather than by each voice.
    std::array<MultiSegmentEnvelopeGenerator::SegmentDescriptor, 8> segments{};

    // Rescales the lengths so that they keep their duration in seconds.
    void updateSampleRate(float newSampleRate) {
        const float ratio = newSampleRate / sampleRate;
        attackSamples *= ratio;
        holdSamples *= ratio;
        decaySamples *= ratio;
        releaseHoldSamples *= ratio;
        releaseSamples *= ratio;
        sampleRate = newSampleRate;
    }
};

} // namespace SonorixCore
