/*
 * Describes a band-reject kernel to the shared filter base; the addresses match the band-pass
 * kernel's, but the defaults differ.
 */
#pragma once

#include "SXSoundpipeFilterDSP.h"

#include <array>

// Second-order Butterworth band-reject.
class SXBandRejectButterworthFilterDSP final : public SXSoundpipeFilterDSP<sp_butbr> {
public:
    enum Address : AUParameterAddress { centerFrequencyAddress = 0, bandwidthAddress = 1, rampDurationAddress = 2 };

    SXBandRejectButterworthFilterDSP();

    // An entry's position is its address and its index in apply. The defaults cut a band 2000 Hz
    // wide around 3000 Hz.
    static constexpr std::array<SXFilterParameter, 2> parameters{{
        {"centerFrequency", "Center Frequency (Hz)", kAudioUnitParameterUnit_Hertz, 12, 20000, 3000},
        {"bandwidth", "Bandwidth (Hz)", kAudioUnitParameterUnit_Hertz, 0, 20000, 2000},
    }};

private:
    static void apply(sp_butbr*, const float*);
    static const SXFilterModule<sp_butbr> kModule;
};

extern "C" SXDSPBase* createBandRejectButterworthFilterDSP(int channelCount, double sampleRate);
