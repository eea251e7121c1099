#pragma once

#include "SXFilterParameter.h"
#include "SXLinearParameterRamp.h"
#include "SXSoundpipeDSPBase.h"

#include <array>
#include <atomic>

// A gated amplifier: one attack-decay-sustain-release envelope multiplies every channel. Its gate is the
// kernel's started state: start opens it (attack, decay, sustain), stop closes it (release), so bypassing
// releases rather than passing the input through. The times are the envelope's time constants in seconds; the
// values are used as given (no clamp), except that a value that is not a number changes nothing.
//
// The envelope is made by init and set up by reset (as render resources are allocated); until then the output
// is silent. Threads: the gate and the ramps' targets are atomics; reset and deinit run while no render runs.
class SXAmplitudeEnvelopeDSP final : public SXSoundpipeDSPBase {
public:
    enum Address : AUParameterAddress {
        attackDurationAddress = 0,
        decayDurationAddress = 1,
        sustainLevelAddress = 2,
        releaseDurationAddress = 3,
        rampDurationAddress = 4,
    };
    // The unit's ranges; the kernel itself does not clamp to them.
    static constexpr std::array<SXFilterParameter, 4> parameters{{
        {"attackDuration", "Attack time", kAudioUnitParameterUnit_Seconds, 0, 99, 0.1},
        {"decayDuration", "Decay time", kAudioUnitParameterUnit_Seconds, 0, 99, 0.1},
        {"sustainLevel", "Sustain Level", kAudioUnitParameterUnit_Generic, 0, 99, 1},
        {"releaseDuration", "Release time", kAudioUnitParameterUnit_Seconds, 0, 99, 0.1},
    }};

    SXAmplitudeEnvelopeDSP();
    ~SXAmplitudeEnvelopeDSP() override;

    void init(int32_t channels, double rate) override;
    void reset() override;
    void deinit() override;
    void start() override;
    void stop() override;
    void setParameter(AUParameterAddress address, float value, bool immediate) override;
    float getParameter(AUParameterAddress address) override;
    void process(uint32_t frameCount, uint32_t bufferOffset) override;

    // The envelope's latest value (render thread's state: read it only while no render runs).
    float envelope() const { return envelope_; }
    const SXLinearParameterRamp& ramp(std::size_t address) const { return ramps_[address]; }

private:
    void destroyModule();

    sp_adsr* adsr_ = nullptr;
    bool adsrReady_ = false;
    std::atomic<float> gate_{0};
    float envelope_ = 0;
    std::array<SXLinearParameterRamp, 4> ramps_{};
};

extern "C" SXDSPBase* createAmplitudeEnvelopeDSP(int channelCount, double sampleRate);
