/*
 * Declares the one-parameter high-pass kernel and its factory.
 */
#pragma once

#include "SXSoundpipeFilterDSP.h"

#include <array>

// First-order high-pass, the tone filter's complement.
class SXToneComplementFilterDSP final : public SXSoundpipeFilterDSP<sp_atone> {
public:
    // With a single table row at index 0, the ramp duration moves down to address 1; its address
    // differs between filters.
    enum Address : AUParameterAddress { halfPowerPointAddress = 0, rampDurationAddress = 1 };

    SXToneComplementFilterDSP();

    static constexpr std::array<SXFilterParameter, 1> parameters{{
        {"halfPowerPoint", "Half-Power Point (Hz)", kAudioUnitParameterUnit_Hertz, 12, 20000, 1000},
    }};

private:
    static void apply(sp_atone*, const float*);
    static const SXFilterModule<sp_atone> kModule;
};

extern "C" SXDSPBase* createToneComplementFilterDSP(int channelCount, double sampleRate);
