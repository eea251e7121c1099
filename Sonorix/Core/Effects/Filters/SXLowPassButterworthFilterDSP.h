/*
 * Describes a low-pass kernel to the shared filter base; its addresses and range are those of the
 * high-pass.
 */
#pragma once

#include "SXSoundpipeFilterDSP.h"

#include <array>

// Second-order Butterworth low-pass.
class SXLowPassButterworthFilterDSP final : public SXSoundpipeFilterDSP<sp_butlp> {
public:
    enum Address : AUParameterAddress { cutoffFrequencyAddress = 0, rampDurationAddress = 1 };

    SXLowPassButterworthFilterDSP();

    // The single entry is address 0 and v[0] in apply. Its default of 1000 Hz is twice the
    // high-pass's 500 Hz.
    static constexpr std::array<SXFilterParameter, 1> parameters{{
        {"cutoffFrequency", "Cutoff Frequency (Hz)", kAudioUnitParameterUnit_Hertz, 12, 20000, 1000},
    }};

private:
    static void apply(sp_butlp*, const float*);
    static const SXFilterModule<sp_butlp> kModule;
};

extern "C" SXDSPBase* createLowPassButterworthFilterDSP(int channelCount, double sampleRate);
