/*
 * Describes a one-band equaliser to the shared filter base: three ramped controls and the
 * Soundpipe functions that use them.
 */
#pragma once

#include "SXSoundpipeFilterDSP.h"

#include <array>

// Band equaliser: gain at the centre frequency over a bandwidth, unity away from it.
class SXEqualizerFilterDSP final : public SXSoundpipeFilterDSP<sp_eqfil> {
public:
    // The ramp duration follows the last table entry, so a new parameter would push it up from 3.
    enum Address : AUParameterAddress {
        centerFrequencyAddress = 0,
        bandwidthAddress = 1,
        gainAddress = 2,
        rampDurationAddress = 3
    };

    SXEqualizerFilterDSP();

    // Position in the table equals address. The gain's default, 10, is also the top of its range.
    static constexpr std::array<SXFilterParameter, 3> parameters{{
        {"centerFrequency", "Center Frequency (Hz)", kAudioUnitParameterUnit_Hertz, 12, 20000, 1000},
        {"bandwidth", "Bandwidth (Hz)", kAudioUnitParameterUnit_Hertz, 0, 20000, 100},
        {"gain", "Gain (%)", kAudioUnitParameterUnit_Percent, 0, 10, 10},
    }};

private:
    static void apply(sp_eqfil*, const float*);
    static const SXFilterModule<sp_eqfil> kModule;
};

extern "C" SXDSPBase* createEqualizerFilterDSP(int channelCount, double sampleRate);
