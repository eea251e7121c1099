#pragma once

#include "SXSoundpipeFilterDSP.h"

// First-order low-pass at a half-power point.
class SXToneFilterDSP final : public SXSoundpipeFilterDSP<sp_tone> {
public:
    enum Address : AUParameterAddress { halfPowerPointAddress = 0, rampDurationAddress = 1 };

    SXToneFilterDSP();
};

extern "C" SXDSPBase* createToneFilterDSP(int channelCount, double sampleRate);
