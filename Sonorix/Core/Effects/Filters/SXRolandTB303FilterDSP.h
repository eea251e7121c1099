/*
 * Declares a four-parameter resonant low-pass kernel on the sp_tbvcf module; the table, the
 * addresses and apply share one order.
 */
#pragma once

#include "SXSoundpipeFilterDSP.h"

#include <array>

// Diode-ladder style resonant low-pass with distortion and an asymmetric resonance.
class SXRolandTB303FilterDSP final : public SXSoundpipeFilterDSP<sp_tbvcf> {
public:
    // The ramp duration has no row in parameters: rows 0 to 3 are filter values, so it takes
    // address 4.
    enum Address : AUParameterAddress {
        cutoffFrequencyAddress = 0,
        resonanceAddress = 1,
        distortionAddress = 2,
        resonanceAsymmetryAddress = 3,
        rampDurationAddress = 4
    };

    SXRolandTB303FilterDSP();

    static constexpr std::array<SXFilterParameter, 4> parameters{{
        {"cutoffFrequency", "Cutoff Frequency (Hz)", kAudioUnitParameterUnit_Hertz, 12, 20000, 500},
        {"resonance", "Resonance", kAudioUnitParameterUnit_Generic, 0, 2, 0.5},
        {"distortion", "Distortion", kAudioUnitParameterUnit_Generic, 0, 4, 2.0},
        {"resonanceAsymmetry", "Resonance Asymmetry", kAudioUnitParameterUnit_Generic, 0, 1, 0.5},
    }};

private:
    static void apply(sp_tbvcf*, const float*);
    // One constant module description serves all instances, since it holds only functions and no
    // filter state.
    static const SXFilterModule<sp_tbvcf> kModule;
};

extern "C" SXDSPBase* createRolandTB303FilterDSP(int channelCount, double sampleRate);
