#pragma once

#include "SXSoundpipeFilterDSP.h"

// Second-order Butterworth low-pass.
class SXLowPassButterworthFilterDSP final : public SXSoundpipeFilterDSP<sp_butlp> {
public:
    enum Address : AUParameterAddress { cutoffFrequencyAddress = 0, rampDurationAddress = 1 };

    SXLowPassButterworthFilterDSP();
};

extern "C" SXDSPBase* createLowPassButterworthFilterDSP(int channelCount, double sampleRate);
