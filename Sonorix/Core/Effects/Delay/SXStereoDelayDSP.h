#pragma once

#include "SXDSPBase.h"
#include "SXFilterParameter.h"
#include "SXLinearParameterRamp.h"
#include "StereoDelay.h"

#include <array>
#include <atomic>

// Stereo delay: two lines of up to 2 s with feedback, a dry share and a ping-pong mode that acts at once.
// Time, feedback and mix are clamped to their ranges and ramped, stepped every 8 frames; the lines always hold
// the longest time. A one-channel stream runs channel 0 through the left line alone; channels from the third on
// pass unchanged.
class SXStereoDelayDSP final : public SXDSPBase {
public:
    enum Address : AUParameterAddress { timeAddress = 0, feedbackAddress, dryWetMixAddress, pingPongAddress,
                                        rampDurationAddress };

    static constexpr std::array<SXFilterParameter, 4> parameters{{
        {"time", "Delay time (Seconds)", kAudioUnitParameterUnit_Seconds, 0, 2, 0},
        {"feedback", "Feedback (%)", kAudioUnitParameterUnit_Generic, 0, 1, 0},
        {"dryWetMix", "Dry-Wet Mix", kAudioUnitParameterUnit_Generic, 0, 1, 0.5},
        {"pingPong", "Ping-Pong Mode", kAudioUnitParameterUnit_Boolean, 0, 1, 0},
    }};

    SXStereoDelayDSP();

    void init(int32_t channels, double rate) override;
    void deinit() override;
    // Silences the lines; runs where the unit's hand-off applies its clear request.
    void clear() override;
    void setParameter(AUParameterAddress address, float value, bool immediate) override;
    float getParameter(AUParameterAddress address) override;
    void process(uint32_t frameCount, uint32_t bufferOffset) override;

    const SXLinearParameterRamp& ramp(std::size_t address) const { return ramps_[std::min<std::size_t>(address, 2)]; }

private:
    SonorixCore::StereoDelay delay_;
    std::array<SXLinearParameterRamp, 3> ramps_{};
    std::atomic<bool> pingPong_{false};
};

extern "C" SXDSPBase* createStereoDelayDSP(int channelCount, double sampleRate);
