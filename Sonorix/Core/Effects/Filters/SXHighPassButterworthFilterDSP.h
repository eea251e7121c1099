#pragma once

#include "SXSoundpipeFilterDSP.h"

// Second-order Butterworth high-pass.
class SXHighPassButterworthFilterDSP final : public SXSoundpipeFilterDSP<sp_buthp> {
public:
    enum Address : AUParameterAddress { cutoffFrequencyAddress = 0, rampDurationAddress = 1 };

    SXHighPassButterworthFilterDSP();
};

extern "C" SXDSPBase* createHighPassButterworthFilterDSP(int channelCount, double sampleRate);
