#pragma once

#include "SXSoundpipeFilterDSP.h"

#include <array>

// Sine soft clipper at a threshold: the input's shape inside it, the threshold beyond.
class SXClipperDSP final : public SXSoundpipeFilterDSP<sp_clip> {
public:
    enum Address : AUParameterAddress { limitAddress = 0, rampDurationAddress = 1 };

    SXClipperDSP();

    static constexpr std::array<SXFilterParameter, 1> parameters{{
        {"limit", "Threshold", kAudioUnitParameterUnit_Generic, 0, 1, 1},
    }};

private:
    static void apply(sp_clip*, const float*);
    static const SXFilterModule<sp_clip> kModule;
};

extern "C" SXDSPBase* createClipperDSP(int channelCount, double sampleRate);
