#pragma once

#include "SXFilterParameter.h"
#include "SXKernelWaveform.h"
#include "SXLinearParameterRamp.h"
#include "SXSoundpipeDSPBase.h"

#include <array>

// Pans a stereo signal with a table oscillator: each frame the oscillator's value x (0 ... 1 over the table)
// gives the pan position (2x - 1) x depth of an equal-power panner (0.707 a side at the centre). Frequency and
// depth are used as given (no clamping; a value that is not a finite number is ignored). Addresses: 0 frequency
// (Hz), 1 depth, 2 ramp duration (seconds).
//
// The table comes value by value (setupWaveform, then every value; see SXKernelWaveform); allocation binds a
// fresh oscillator to the table of that time. Without a table the kernel passes its input, as it does stopped
// (into the output memory given). A one-channel stream feeds its channel to both sides of the panner and keeps
// the left side, never touching a second buffer; channels from the third on pass unchanged.
class SXAutoPannerDSP final : public SXSoundpipeDSPBase {
public:
    enum Address : AUParameterAddress { frequencyAddress = 0, depthAddress = 1, rampDurationAddress = 2 };

    static constexpr std::array<SXFilterParameter, 2> parameters{{
        {"frequency", "Frequency (Hz)", kAudioUnitParameterUnit_Hertz, 0, 100, 10},
        {"depth", "Depth", kAudioUnitParameterUnit_Generic, 0, 1, 1},
    }};

    SXAutoPannerDSP() = default;
    ~SXAutoPannerDSP() override;

    void init(int32_t channelCount, double sampleRate) override;
    void deinit() override;
    void setupWaveform(uint32_t size) override { waveform_.setUp(sp, size); }
    void setWaveformValue(uint32_t index, float value) override { waveform_.setValue(index, value); }
    void setParameter(AUParameterAddress address, float value, bool immediate) override;
    float getParameter(AUParameterAddress address) override;
    void process(uint32_t frameCount, uint32_t bufferOffset) override;

    const SXLinearParameterRamp& ramp(AUParameterAddress address) const {
        return address == depthAddress ? depth_ : frequency_;
    }
    uint32_t tableSize() const { return waveform_.size(); }
    const sp_ftbl* table() const { return waveform_.table(); }
    const sp_panst* panner() const { return panst_; }

private:
    sp_osc* osc_ = nullptr;
    sp_panst* panst_ = nullptr;
    SXKernelWaveform waveform_{handOff(), osc_};
    SXLinearParameterRamp frequency_{10.0f};
    SXLinearParameterRamp depth_{1.0f};
};

extern "C" SXDSPBase* createAutoPannerDSP(int channelCount, double sampleRate);
