#pragma once

#include "SXSoundpipeFilterDSP.h"

// Second-order Butterworth band-pass.
class SXBandPassButterworthFilterDSP final : public SXSoundpipeFilterDSP<sp_butbp> {
public:
    enum Address : AUParameterAddress { centerFrequencyAddress = 0, bandwidthAddress = 1, rampDurationAddress = 2 };

    SXBandPassButterworthFilterDSP();
};

extern "C" SXDSPBase* createBandPassButterworthFilterDSP(int channelCount, double sampleRate);
