/*
 * Declares a resonant low-pass kernel around the sp_moogladder module, with its parameter table
 * and the factory that hands it out as the base type.
 */
#pragma once

#include "SXSoundpipeFilterDSP.h"

#include <array>

// Four-pole transistor-ladder low-pass with resonance.
class SXMoogLadderDSP final : public SXSoundpipeFilterDSP<sp_moogladder> {
public:
    // The first two addresses are also the rows of parameters, so the ramp duration comes after
    // them.
    enum Address : AUParameterAddress { cutoffFrequencyAddress = 0, resonanceAddress = 1, rampDurationAddress = 2 };

    SXMoogLadderDSP();

    static constexpr std::array<SXFilterParameter, 2> parameters{{
        {"cutoffFrequency", "Cutoff Frequency (Hz)", kAudioUnitParameterUnit_Hertz, 12, 22050, 1000},
        {"resonance", "Resonance (%)", kAudioUnitParameterUnit_Percent, 0, 2, 0.5},
    }};

private:
    static void apply(sp_moogladder*, const float*);
    static const SXFilterModule<sp_moogladder> kModule;
};

extern "C" SXDSPBase* createMoogLadderDSP(int channelCount, double sampleRate);
