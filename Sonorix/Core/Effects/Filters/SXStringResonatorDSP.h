/*
 * Declares the string resonator kernel with a fundamental frequency and a feedback amount as its
 * parameters.
 */
#pragma once

#include "SXSoundpipeFilterDSP.h"

#include <array>

// String resonator: a delay loop tuned to a fundamental with feedback.
class SXStringResonatorDSP final : public SXSoundpipeFilterDSP<sp_streson> {
public:
    enum Address : AUParameterAddress { fundamentalFrequencyAddress = 0, feedbackAddress = 1, rampDurationAddress = 2 };

    SXStringResonatorDSP();

    // Each row ends in lower bound, upper bound and default: feedback runs from 0 to 1 and starts
    // at 0.95.
    static constexpr std::array<SXFilterParameter, 2> parameters{{
        {"fundamentalFrequency", "Fundamental Frequency (Hz)", kAudioUnitParameterUnit_Hertz, 12, 10000, 100},
        {"feedback", "Feedback (%)", kAudioUnitParameterUnit_Generic, 0, 1, 0.95},
    }};

private:
    static void apply(sp_streson*, const float*);
    static const SXFilterModule<sp_streson> kModule;
};

extern "C" SXDSPBase* createStringResonatorDSP(int channelCount, double sampleRate);
