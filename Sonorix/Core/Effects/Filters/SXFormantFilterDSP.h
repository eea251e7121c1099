/*
 * Describes a formant filter to the shared filter base, with the response's frequency, attack and
 * decay as its three ramped controls.
 */
#pragma once

#include "SXSoundpipeFilterDSP.h"

#include <array>

// Formant filter: an impulse response that rises over the attack and falls over the decay.
class SXFormantFilterDSP final : public SXSoundpipeFilterDSP<sp_fofilt> {
public:
    enum Address : AUParameterAddress {
        centerFrequencyAddress = 0,
        attackDurationAddress = 1,
        decayDurationAddress = 2,
        rampDurationAddress = 3
    };

    SXFormantFilterDSP();

    // Entries stand in address order, which apply relies on. Both times are in seconds and end at
    // 0.1: the defaults are a 7 ms attack and a 40 ms decay.
    static constexpr std::array<SXFilterParameter, 3> parameters{{
        {"centerFrequency", "Center Frequency (Hz)", kAudioUnitParameterUnit_Hertz, 12, 20000, 1000},
        {"attackDuration", "Impulse response attack time (Seconds)", kAudioUnitParameterUnit_Seconds, 0, 0.1, 0.007},
        {"decayDuration", "Impulse reponse decay time (Seconds)", kAudioUnitParameterUnit_Seconds, 0, 0.1, 0.04},
    }};

private:
    static void apply(sp_fofilt*, const float*);
    static const SXFilterModule<sp_fofilt> kModule;
};

extern "C" SXDSPBase* createFormantFilterDSP(int channelCount, double sampleRate);
