#pragma once

#include "SXSoundpipeFilterDSP.h"

// Band equaliser: gain at the centre frequency over a bandwidth, unity away from it.
class SXEqualizerFilterDSP final : public SXSoundpipeFilterDSP<sp_eqfil> {
public:
    enum Address : AUParameterAddress {
        centerFrequencyAddress = 0,
        bandwidthAddress = 1,
        gainAddress = 2,
        rampDurationAddress = 3
    };

    SXEqualizerFilterDSP();
};

extern "C" SXDSPBase* createEqualizerFilterDSP(int channelCount, double sampleRate);
