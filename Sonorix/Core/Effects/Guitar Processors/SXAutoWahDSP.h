/*
 * Declares the auto-wah kernel, its three-row parameter table and its factory.
 */
#pragma once

#include "SXSoundpipeFilterDSP.h"

#include <array>

// Auto-wah: a resonator swept by the input's level; the mix reaches the module in percent.
class SXAutoWahDSP final : public SXSoundpipeFilterDSP<sp_autowah> {
public:
    enum Address : AUParameterAddress { wahAddress = 0, mixAddress = 1, amplitudeAddress = 2, rampDurationAddress = 3 };

    SXAutoWahDSP();

    // The mix is held here from 0 to 1 although its unit is percent; apply multiplies it by 100,
    // so the default 1 reaches the module as 100.
    static constexpr std::array<SXFilterParameter, 3> parameters{{
        {"wah", "Wah Amount", kAudioUnitParameterUnit_Generic, 0, 1, 0},
        {"mix", "Dry/Wet Mix", kAudioUnitParameterUnit_Percent, 0, 1, 1},
        {"amplitude", "Overall level", kAudioUnitParameterUnit_Generic, 0, 1, 0.1},
    }};

private:
    static void apply(sp_autowah*, const float*);
    static const SXFilterModule<sp_autowah> kModule;
};

extern "C" SXDSPBase* createAutoWahDSP(int channelCount, double sampleRate);
