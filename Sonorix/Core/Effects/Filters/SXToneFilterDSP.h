/*
 * Declares the first-order low-pass kernel, which has the same addresses and range as its
 * high-pass complement but wraps sp_tone.
 */
#pragma once

#include "SXSoundpipeFilterDSP.h"

#include <array>

// First-order low-pass at a half-power point.
class SXToneFilterDSP final : public SXSoundpipeFilterDSP<sp_tone> {
public:
    enum Address : AUParameterAddress { halfPowerPointAddress = 0, rampDurationAddress = 1 };

    SXToneFilterDSP();

    static constexpr std::array<SXFilterParameter, 1> parameters{{
        {"halfPowerPoint", "Half-Power Point (Hz)", kAudioUnitParameterUnit_Hertz, 12, 20000, 1000},
    }};

private:
    static void apply(sp_tone*, const float*);
    static const SXFilterModule<sp_tone> kModule;
};

// The caller receives an initialised kernel through its base type.
extern "C" SXDSPBase* createToneFilterDSP(int channelCount, double sampleRate);
