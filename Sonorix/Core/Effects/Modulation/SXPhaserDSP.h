#pragma once

#include "SXSoundpipeFilterDSP.h"

#include <array>

// Phaser: four swept all-passes per channel for the stereo pair. Vibrato mode (the default) outputs the all-pass chain alone, so it has no notches; the module's output level is left at 0 dB.
class SXPhaserDSP final : public SXSoundpipeFilterDSP<sp_phaser> {
public:
    SXPhaserDSP();

    static constexpr std::array<SXFilterParameter, 9> parameters{{
        {"notchMinimumFrequency", "Notch Minimum Frequency", kAudioUnitParameterUnit_Hertz, 20, 5000, 100},
        {"notchMaximumFrequency", "Notch Maximum Frequency", kAudioUnitParameterUnit_Hertz, 20, 10000, 800},
        {"notchWidth", "Between 10 and 5000", kAudioUnitParameterUnit_Hertz, 10, 5000, 1000},
        {"notchFrequency", "Between 1.1 and 4", kAudioUnitParameterUnit_Hertz, 1.1, 4, 1.5},
        {"vibratoMode", "Direct or Vibrato (default)", kAudioUnitParameterUnit_Generic, 0, 1, 1},
        {"depth", "Between 0 and 1", kAudioUnitParameterUnit_Generic, 0, 1, 1},
        {"feedback", "Between 0 and 1", kAudioUnitParameterUnit_Generic, 0, 1, 0},
        {"inverted", "1 or 0", kAudioUnitParameterUnit_Generic, 0, 1, 0},
        {"lfoBPM", "Between 24 and 360", kAudioUnitParameterUnit_Generic, 24, 360, 30},
    }};

private:
    static void apply(sp_phaser*, const float*);
    static const SXFilterModule<sp_phaser> kModule;
};

extern "C" SXDSPBase* createPhaserDSP(int channelCount, double sampleRate);
