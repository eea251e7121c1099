#pragma once

#include "SXFilterParameter.h"
#include "SXKernelWaveform.h"
#include "SXLinearParameterRamp.h"
#include "SXSoundpipeDSPBase.h"

#include <array>

// A table oscillator generator: frequency x detuning multiplier + detuning offset (Hz, not limited once combined)
// at `amplitude`, the same sample on every channel. Each value is clamped to its range as it is set; a value that
// is not a finite number is ignored. Addresses 0 ... 3 as the table, 4 the ramp duration (seconds).
//
// The kernel is stopped after every init, and so silent until started: a start before render resources are
// allocated must be repeated after. Stopped, or without a table, it writes silence. The table comes value by
// value (see SXKernelWaveform); allocation binds a fresh oscillator to the table of that time.
class SXOscillatorDSP final : public SXSoundpipeDSPBase {
public:
    enum Address : AUParameterAddress {
        frequencyAddress = 0,
        amplitudeAddress = 1,
        detuningOffsetAddress = 2,
        detuningMultiplierAddress = 3,
        rampDurationAddress = 4
    };

    static constexpr std::array<SXFilterParameter, 4> parameters{{
        {"frequency", "Frequency (Hz)", kAudioUnitParameterUnit_Hertz, 0, 20000, 440},
        {"amplitude", "Amplitude", kAudioUnitParameterUnit_Generic, 0, 10, 1},
        {"detuningOffset", "Frequency offset (Hz)", kAudioUnitParameterUnit_Hertz, -1000, 1000, 0},
        {"detuningMultiplier", "Frequency detuning multiplier", kAudioUnitParameterUnit_Generic, 0.9, 1.11, 1},
    }};

    SXOscillatorDSP();
    ~SXOscillatorDSP() override;

    void init(int32_t channelCount, double sampleRate) override;
    void deinit() override;
    void setupWaveform(uint32_t size) override { waveform_.setUp(sp, size); }
    void setWaveformValue(uint32_t index, float value) override { waveform_.setValue(index, value); }
    void setParameter(AUParameterAddress address, float value, bool immediate) override;
    float getParameter(AUParameterAddress address) override;
    void process(uint32_t frameCount, uint32_t bufferOffset) override;

    const SXLinearParameterRamp& ramp(AUParameterAddress address) const { return ramps_[address]; }
    uint32_t tableSize() const { return waveform_.size(); }
    const sp_ftbl* table() const { return waveform_.table(); }
    const sp_osc* oscillator() const { return osc_; }

private:
    sp_osc* osc_ = nullptr;
    SXKernelWaveform waveform_{handOff(), osc_};
    std::array<SXLinearParameterRamp, 4> ramps_;
};

extern "C" SXDSPBase* createOscillatorDSP(int channelCount, double sampleRate);
