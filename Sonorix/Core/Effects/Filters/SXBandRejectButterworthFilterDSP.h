#pragma once

#include "SXSoundpipeFilterDSP.h"

// Second-order Butterworth band-reject.
class SXBandRejectButterworthFilterDSP final : public SXSoundpipeFilterDSP<sp_butbr> {
public:
    enum Address : AUParameterAddress { centerFrequencyAddress = 0, bandwidthAddress = 1, rampDurationAddress = 2 };

    SXBandRejectButterworthFilterDSP();
};

extern "C" SXDSPBase* createBandRejectButterworthFilterDSP(int channelCount, double sampleRate);
