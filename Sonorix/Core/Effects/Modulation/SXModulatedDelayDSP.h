#pragma once

#include "SXDSPBase.h"
#include "SXFilterParameter.h"
#include "SXLinearParameterRamp.h"
#include "SXModulatedDelay.h"

#include <array>
#include <atomic>
#include <span>

// The chorus's and the flanger's ranges and defaults, from which their kernels, units and nodes all take them.
inline constexpr float kSXChorus_DefaultFrequency = 1;
inline constexpr float kSXChorus_DefaultDepth = 0.25f;
inline constexpr float kSXChorus_DefaultFeedback = 0;
inline constexpr float kSXChorus_DefaultDryWetMix = 0.25f;
inline constexpr float kSXChorus_MinFrequency = 0.1f;
inline constexpr float kSXChorus_MaxFrequency = 10;
inline constexpr float kSXChorus_MinFeedback = 0;
inline constexpr float kSXChorus_MaxFeedback = 0.95f;
inline constexpr float kSXChorus_MinDepth = 0;
inline constexpr float kSXChorus_MaxDepth = 1;
inline constexpr float kSXChorus_MinDryWetMix = 0;
inline constexpr float kSXChorus_MaxDryWetMix = 1;

inline constexpr float kSXFlanger_DefaultFrequency = 1;
inline constexpr float kSXFlanger_DefaultDepth = 0.25f;
inline constexpr float kSXFlanger_DefaultFeedback = 0;
inline constexpr float kSXFlanger_DefaultDryWetMix = 0.5f;
inline constexpr float kSXFlanger_MinFrequency = 0.1f;
inline constexpr float kSXFlanger_MaxFrequency = 10;
inline constexpr float kSXFlanger_MinFeedback = -0.95f;
inline constexpr float kSXFlanger_MaxFeedback = 0.95f;
inline constexpr float kSXFlanger_MinDepth = 0;
inline constexpr float kSXFlanger_MaxDepth = 1;
inline constexpr float kSXFlanger_MinDryWetMix = 0;
inline constexpr float kSXFlanger_MaxDryWetMix = 1;

// The chorus and flanger kernel: frequency, depth, feedback and mix ramped and stepped once per block of 8
// frames, the LFO sweeping the delays every frame. Depth and mix are used as given; the feedback is held to its
// range so the lines cannot grow without bound, and the frequency to its range so the LFO's phase cannot run
// away. The chorus mode (address 5, after the ramp duration) shifts the right feedback wobble by a fifth of a
// sample. Made without render resources: the lines and the LFO table come with the first init (until then the
// kernel passes its input). Channels from the third on pass unchanged.
class SXModulatedDelayDSP final : public SXDSPBase, public SXModulatedDelay {
public:
    enum Address : AUParameterAddress { frequencyAddress = 0, depthAddress, feedbackAddress, dryWetMixAddress,
                                        rampDurationAddress, chorusModeAddress };

    static constexpr std::array<SXFilterParameter, 4> chorusParameters{{
        {"frequency", "Frequency (Hz)", kAudioUnitParameterUnit_Hertz, kSXChorus_MinFrequency,
         kSXChorus_MaxFrequency, kSXChorus_DefaultFrequency},
        {"depth", "Depth 0-1", kAudioUnitParameterUnit_Generic, kSXChorus_MinDepth, kSXChorus_MaxDepth,
         kSXChorus_DefaultDepth},
        {"feedback", "Feedback 0-1", kAudioUnitParameterUnit_Generic, kSXChorus_MinFeedback, kSXChorus_MaxFeedback,
         kSXChorus_DefaultFeedback},
        {"dryWetMix", "Dry Wet Mix 0-1", kAudioUnitParameterUnit_Generic, kSXChorus_MinDryWetMix,
         kSXChorus_MaxDryWetMix, kSXChorus_DefaultDryWetMix},
    }};
    // The chorus's mode: a parameter of its unit, at the address after the ramp duration.
    static constexpr std::array<SXFilterParameter, 1> chorusModeParameters{{
        {"chorusMode", "Chorus Mode", kAudioUnitParameterUnit_Indexed, 0, 3, 0},
    }};
    static constexpr std::array<SXFilterParameter, 4> flangerParameters{{
        {"frequency", "Frequency (Hz)", kAudioUnitParameterUnit_Hertz, kSXFlanger_MinFrequency,
         kSXFlanger_MaxFrequency, kSXFlanger_DefaultFrequency},
        {"depth", "Depth 0-1", kAudioUnitParameterUnit_Generic, kSXFlanger_MinDepth, kSXFlanger_MaxDepth,
         kSXFlanger_DefaultDepth},
        {"feedback", "Feedback 0-1", kAudioUnitParameterUnit_Generic, kSXFlanger_MinFeedback,
         kSXFlanger_MaxFeedback, kSXFlanger_DefaultFeedback},
        {"dryWetMix", "Dry Wet Mix 0-1", kAudioUnitParameterUnit_Generic, kSXFlanger_MinDryWetMix,
         kSXFlanger_MaxDryWetMix, kSXFlanger_DefaultDryWetMix},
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
