#pragma once

#include "SXDSPBase.h"
#include "SXFilterParameter.h"
#include "SXLinearParameterRamp.h"
#include "SXModulatedDelay.h"

#include <array>
#include <atomic>
#include <span>

// The chorus and flanger kernel: frequency, depth, feedback and mix ramped and stepped once per block of 8
// frames, the LFO sweeping the delays every frame. Values are used as given except the feedback, held to its
// range so the lines cannot grow without bound. The chorus mode (address 5, after the ramp duration) shifts the
// right feedback wobble by a fifth of a sample. Made without render resources: the lines and the LFO table come
// with the first init (until then the kernel passes its input).
class SXModulatedDelayDSP final : public SXDSPBase, public SXModulatedDelay {
public:
    enum Address : AUParameterAddress { frequencyAddress = 0, depthAddress, feedbackAddress, dryWetMixAddress,
                                        rampDurationAddress, chorusModeAddress };

    static constexpr std::array<SXFilterParameter, 4> chorusParameters{{
        {"frequency", "Frequency (Hz)", kAudioUnitParameterUnit_Hertz, 0.1, 10, 1},
        {"depth", "Depth 0-1", kAudioUnitParameterUnit_Generic, 0, 1, 0.25},
        {"feedback", "Feedback 0-1", kAudioUnitParameterUnit_Generic, 0, 0.95, 0},
        {"dryWetMix", "Dry Wet Mix 0-1", kAudioUnitParameterUnit_Generic, 0, 1, 0.25},
    }};
    static constexpr std::array<SXFilterParameter, 4> flangerParameters{{
        {"frequency", "Frequency (Hz)", kAudioUnitParameterUnit_Hertz, 0.1, 10, 1},
        {"depth", "Depth 0-1", kAudioUnitParameterUnit_Generic, 0, 1, 0.25},
        {"feedback", "Feedback 0-1", kAudioUnitParameterUnit_Generic, -0.95, 0.95, 0},
        {"dryWetMix", "Dry Wet Mix 0-1", kAudioUnitParameterUnit_Generic, 0, 1, 0.5},
    }};

    explicit SXModulatedDelayDSP(SXModulatedDelayType type);

    void init(int32_t channels, double rate) override;
    void deinit() override;
    void setParameter(AUParameterAddress address, float value, bool immediate) override;
    float getParameter(AUParameterAddress address) override;
    void process(uint32_t frameCount, uint32_t bufferOffset) override;

    const SXLinearParameterRamp& ramp(std::size_t address) const { return ramps_[std::min<std::size_t>(address, 3)]; }

private:
    std::span<const SXFilterParameter> parameters_;
    std::array<SXLinearParameterRamp, 4> ramps_{};
    std::atomic<int32_t> chorusMode_{0};
};

// The chorus and flanger tables' nodes read them through a kernel type with a `parameters` table of their own.
struct SXChorusDSP {
    static constexpr const auto& parameters = SXModulatedDelayDSP::chorusParameters;
};
struct SXFlangerDSP {
    static constexpr const auto& parameters = SXModulatedDelayDSP::flangerParameters;
};

extern "C" SXDSPBase* createChorusDSP(int channelCount, double sampleRate);
extern "C" SXDSPBase* createFlangerDSP(int channelCount, double sampleRate);
