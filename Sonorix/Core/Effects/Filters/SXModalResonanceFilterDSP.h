/*
 * Describes a resonator to the shared filter base, tuned by a frequency and a quality factor.
 */
#pragma once

#include "SXSoundpipeFilterDSP.h"

#include <array>

// Modal (mass-spring-damper) resonator.
class SXModalResonanceFilterDSP final : public SXSoundpipeFilterDSP<sp_mode> {
public:
    enum Address : AUParameterAddress { frequencyAddress = 0, qualityFactorAddress = 1, rampDurationAddress = 2 };

    SXModalResonanceFilterDSP();

    // Quality is frequency over bandwidth, so the defaults, 500 Hz at 50, resonate in a band about
    // 10 Hz wide.
    static constexpr std::array<SXFilterParameter, 2> parameters{{
        {"frequency", "Resonant Frequency (Hz)", kAudioUnitParameterUnit_Hertz, 12, 20000, 500},
        {"qualityFactor", "Quality Factor", kAudioUnitParameterUnit_Generic, 0, 100, 50},
    }};

private:
    static void apply(sp_mode*, const float*);
    static const SXFilterModule<sp_mode> kModule;
};

extern "C" SXDSPBase* createModalResonanceFilterDSP(int channelCount, double sampleRate);
