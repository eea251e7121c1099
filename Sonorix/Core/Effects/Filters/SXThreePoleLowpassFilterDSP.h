/*
 * Declares a three-parameter low-pass kernel on the sp_lpf18 module, together with its factory.
 */
#pragma once

#include "SXSoundpipeFilterDSP.h"

#include <array>

// Three-pole resonant low-pass with distortion (distortion comes first in address order).
class SXThreePoleLowpassFilterDSP final : public SXSoundpipeFilterDSP<sp_lpf18> {
public:
    // Address 0 is distortion, so code written for a filter whose cutoff sits at 0 would set the
    // wrong value here.
    enum Address : AUParameterAddress {
        distortionAddress = 0,
        cutoffFrequencyAddress = 1,
        resonanceAddress = 2,
        rampDurationAddress = 3
    };

    SXThreePoleLowpassFilterDSP();

    // Row order must follow Address: the cutoff, 12 to 20000 Hz, is row 1.
    static constexpr std::array<SXFilterParameter, 3> parameters{{
        {"distortion", "Distortion (%)", kAudioUnitParameterUnit_Percent, 0, 2, 0.5},
        {"cutoffFrequency", "Cutoff Frequency (Hz)", kAudioUnitParameterUnit_Hertz, 12, 20000, 1500},
        {"resonance", "Resonance (%)", kAudioUnitParameterUnit_Percent, 0, 2, 0.5},
    }};

private:
    static void apply(sp_lpf18*, const float*);
    static const SXFilterModule<sp_lpf18> kModule;
};

extern "C" SXDSPBase* createThreePoleLowpassFilterDSP(int channelCount, double sampleRate);
