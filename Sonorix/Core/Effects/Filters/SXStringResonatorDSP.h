#pragma once

#include "SXSoundpipeFilterDSP.h"

// String resonator: a delay loop tuned to a fundamental with feedback.
class SXStringResonatorDSP final : public SXSoundpipeFilterDSP<sp_streson> {
public:
    enum Address : AUParameterAddress { fundamentalFrequencyAddress = 0, feedbackAddress = 1, rampDurationAddress = 2 };

    SXStringResonatorDSP();
};

extern "C" SXDSPBase* createStringResonatorDSP(int channelCount, double sampleRate);
