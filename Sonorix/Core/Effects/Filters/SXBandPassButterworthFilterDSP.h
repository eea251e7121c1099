/*
 * Describes a band-pass kernel to the shared filter base, which gets its module functions and
 * parameter table from here.
 */
#pragma once

#include "SXSoundpipeFilterDSP.h"

#include <array>

// Second-order Butterworth band-pass.
class SXBandPassButterworthFilterDSP final : public SXSoundpipeFilterDSP<sp_butbp> {
public:
    enum Address : AUParameterAddress { centerFrequencyAddress = 0, bandwidthAddress = 1, rampDurationAddress = 2 };

    SXBandPassButterworthFilterDSP();

    // Entry order must match Address and the indexes used in apply. The defaults pass a band about
    // 100 Hz wide around 2000 Hz.
    static constexpr std::array<SXFilterParameter, 2> parameters{{
        {"centerFrequency", "Center Frequency (Hz)", kAudioUnitParameterUnit_Hertz, 12, 20000, 2000},
        {"bandwidth", "Bandwidth (Hz)", kAudioUnitParameterUnit_Hertz, 0, 20000, 100},
    }};

private:
    static void apply(sp_butbp*, const float*);
    static const SXFilterModule<sp_butbp> kModule;
};

extern "C" SXDSPBase* createBandPassButterworthFilterDSP(int channelCount, double sampleRate);
