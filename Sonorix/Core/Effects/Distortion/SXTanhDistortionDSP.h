/*
 * Declares the distortion as a thin subclass of the Soundpipe filter class: it adds a parameter
 * table, a copy callback and a module descriptor, and inherits the processing.
 */
#pragma once

#include "SXSoundpipeFilterDSP.h"

#include <array>

// Hyperbolic-tangent waveshaping with separate shapes for the positive and the negative half-wave.
class SXTanhDistortionDSP final : public SXSoundpipeFilterDSP<sp_dist> {
public:
    // The first four addresses follow the order of the parameter table, so the two must change
    // together. The ramp duration comes after them and has no table entry.
    enum Address : AUParameterAddress { pregainAddress = 0, postgainAddress = 1, positiveShapeParameterAddress = 2, negativeShapeParameterAddress = 3, rampDurationAddress = 4 };

    SXTanhDistortionDSP();

    static constexpr std::array<SXFilterParameter, 4> parameters{{
        {"pregain", "Pregain", kAudioUnitParameterUnit_Generic, 0, 10, 2},
        {"postgain", "Postgain", kAudioUnitParameterUnit_Generic, 0, 10, 0.5},
        {"positiveShapeParameter", "Positive Shape Parameter", kAudioUnitParameterUnit_Generic, -10, 10, 0},
        {"negativeShapeParameter", "Negative Shape Parameter", kAudioUnitParameterUnit_Generic, -10, 10, 0},
    }};

private:
    static void apply(sp_dist*, const float*);
    static const SXFilterModule<sp_dist> kModule;
};

extern "C" SXDSPBase* createTanhDistortionDSP(int channelCount, double sampleRate);
