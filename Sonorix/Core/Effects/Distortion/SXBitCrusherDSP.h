#pragma once

#include "SXSoundpipeFilterDSP.h"

#include <array>

// Bit-depth and sample-rate reduction; the reduced rate is its own, whatever the engine runs at.
class SXBitCrusherDSP final : public SXSoundpipeFilterDSP<sp_bitcrush> {
public:
    enum Address : AUParameterAddress { bitDepthAddress = 0, sampleRateAddress = 1, rampDurationAddress = 2 };

    SXBitCrusherDSP();

    static constexpr std::array<SXFilterParameter, 2> parameters{{
        {"bitDepth", "Bit Depth", kAudioUnitParameterUnit_Generic, 1, 24, 8},
        {"sampleRate", "Sample Rate (Hz)", kAudioUnitParameterUnit_Hertz, 0, 20000, 10000},
    }};

private:
    static void apply(sp_bitcrush*, const float*);
    static const SXFilterModule<sp_bitcrush> kModule;
};

extern "C" SXDSPBase* createBitCrusherDSP(int channelCount, double sampleRate);
