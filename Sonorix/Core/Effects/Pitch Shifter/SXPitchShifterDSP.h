/*
 * Declares a pitch-shifting kernel that hands its parameter table and module functions to the
 * shared filter base, specialised for sp_pshift; the factory returns a kernel already initialised.
 */
#pragma once

#include "SXSoundpipeFilterDSP.h"

#include <array>

// Two-tap delay-line pitch shifter: shift in semitones, window and crossfade in samples (the units declared hertz).
class SXPitchShifterDSP final : public SXSoundpipeFilterDSP<sp_pshift> {
public:
    // The first three values equal the positions in `parameters`, so the two must be reordered
    // together.
    enum Address : AUParameterAddress { shiftAddress = 0, windowSizeAddress = 1, crossfadeAddress = 2, rampDurationAddress = 3 };

    SXPitchShifterDSP();

    static constexpr std::array<SXFilterParameter, 3> parameters{{
        {"shift", "Pitch shift (in semitones)", kAudioUnitParameterUnit_RelativeSemiTones, -24, 24, 0},
        {"windowSize", "Window size (in samples)", kAudioUnitParameterUnit_Hertz, 0, 10000, 1024},
        {"crossfade", "Crossfade (in samples)", kAudioUnitParameterUnit_Hertz, 0, 10000, 512},
    }};

private:
    static void apply(sp_pshift*, const float*);
    static const SXFilterModule<sp_pshift> kModule;
};

extern "C" SXDSPBase* createPitchShifterDSP(int channelCount, double sampleRate);
