/*
 * Declares a stereo reverb kernel on the shared filter base. The constructor passes the base the
 * parameter table and the module's functions, and apply carries the parameter values into the
 * module.
 */
#pragma once

#include "SXSoundpipeFilterDSP.h"

#include <array>

// Zita reverb: an eight-loop feedback delay network for the stereo pair. The module's output level is driven by nothing and stays at its own -20 dB, so dry and wet both leave at a tenth of their level.
class SXZitaReverbDSP final : public SXSoundpipeFilterDSP<sp_zitarev> {
public:
    SXZitaReverbDSP();

    // Position matters: apply reads the values by index, 0 for predelay up to 9 for the dry/wet
    // mix, so an entry inserted midway shifts those after it. The numbers in a row are lower
    // bound, upper bound and default: crossoverFrequency spans 10 to 1000 Hz and defaults to 200.
    static constexpr std::array<SXFilterParameter, 10> parameters{{
        {"predelay", "Delay in ms before reverberation begins.", kAudioUnitParameterUnit_Generic, 0, 200, 60},
        {"crossoverFrequency", "Crossover frequency separating low and middle frequencies (Hz).",
         kAudioUnitParameterUnit_Hertz, 10, 1000, 200},
        {"lowReleaseTime", "Time (in seconds) to decay 60db in low-frequency band.", kAudioUnitParameterUnit_Seconds, 0,
         10, 3},
        {"midReleaseTime", "Time (in seconds) to decay 60db in mid-frequency band.", kAudioUnitParameterUnit_Seconds, 0,
         10, 2},
        {"dampingFrequency", "Frequency (Hz) at which the high-frequency T60 is half the middle-band's T60.",
         kAudioUnitParameterUnit_Hertz, 10, 22050, 6000},
        {"equalizerFrequency1", "Center frequency of second-order Regalia Mitra peaking equalizer section 1.",
         kAudioUnitParameterUnit_Hertz, 10, 1000, 315},
        {"equalizerLevel1", "Peak level in dB of second-order Regalia-Mitra peaking equalizer section 1",
         kAudioUnitParameterUnit_Generic, -100, 10, 0},
        {"equalizerFrequency2", "Center frequency of second-order Regalia Mitra peaking equalizer section 2.",
         kAudioUnitParameterUnit_Hertz, 10, 22050, 1500},
        {"equalizerLevel2", "Peak level in dB of second-order Regalia-Mitra peaking equalizer section 2",
         kAudioUnitParameterUnit_Generic, -100, 10, 0},
        {"dryWetMix", "0 = all dry, 1 = all wet", kAudioUnitParameterUnit_Generic, 0, 1, 1},
    }};

private:
    // Reads ten floats, so the array must hold at least that many.
    static void apply(sp_zitarev*, const float*);
    static const SXFilterModule<sp_zitarev> kModule;
};

// The kernel comes from new with init already called.
extern "C" SXDSPBase* createZitaReverbDSP(int channelCount, double sampleRate);
