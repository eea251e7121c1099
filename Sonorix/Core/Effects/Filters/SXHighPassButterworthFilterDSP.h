/*
 * Describes a high-pass kernel to the shared filter base, using a table of one parameter.
 */
#pragma once

#include "SXSoundpipeFilterDSP.h"

#include <array>

// Second-order Butterworth high-pass.
class SXHighPassButterworthFilterDSP final : public SXSoundpipeFilterDSP<sp_buthp> {
public:
    // With one table entry the ramp duration falls at 1, where the two-parameter filters keep
    // their bandwidth.
    enum Address : AUParameterAddress { cutoffFrequencyAddress = 0, rampDurationAddress = 1 };

    SXHighPassButterworthFilterDSP();

    static constexpr std::array<SXFilterParameter, 1> parameters{{
        {"cutoffFrequency", "Cutoff Frequency (Hz)", kAudioUnitParameterUnit_Hertz, 12, 20000, 500},
    }};

private:
    static void apply(sp_buthp*, const float*);
    static const SXFilterModule<sp_buthp> kModule;
};

extern "C" SXDSPBase* createHighPassButterworthFilterDSP(int channelCount, double sampleRate);
