#pragma once

#include "BuiltInEffect.h"
#include "soundpipe.h"

#include <array>
#include <vector>

// The platform's second reverb unit: early reflections (a number of taps spread between the minimum and the
// maximum delay, at fixed pseudo-random times) feed a feedback-delay-network reverb whose low band decays in the
// 0 Hz decay time and whose upper band decays in the Nyquist decay time; a gain on the wet signal and a wet/dry
// mix. A maximum below the minimum is used as the lower end. A single channel feeds both inputs of its network.
class BuiltInReverb2 final : public BuiltInEffect {
public:
    enum ParameterID : uint32_t {
        DryWetMix = 0,             // %, 0 ... 100, default 100
        Gain = 1,                  // dB, -20 ... 20, default 0
        MinDelayTime = 2,          // s, 0.0001 ... 1, default 0.008
        MaxDelayTime = 3,          // s, 0.0001 ... 1, default 0.05
        DecayTimeAt0Hz = 4,        // s, 0.001 ... 20, default 1
        DecayTimeAtNyquist = 5,    // s, 0.001 ... 20, default 0.5
        RandomizeReflections = 6,  // 1 ... 1000, default 1; more reflections, denser onset (at most 64 taps)
    };
    static constexpr std::size_t kMaximumTaps = 64;

    BuiltInReverb2();
    ~BuiltInReverb2() override;

    void reset() noexcept override;
    void process(const float* const* input, float* const* output, uint32_t frameCount) noexcept override;

protected:
    void allocate() override;

private:
    enum Index : std::size_t { kMix, kGain, kMin, kMax, kDecayLow, kDecayHigh, kReflections };
    static const std::array<BuiltInParameter, 7> kParameters;

    void release() noexcept;
    void applySettings() noexcept;

    sp_data* sp_ = nullptr;
    std::vector<sp_zitarev*> networks_;
    std::vector<std::vector<float>> early_;  // one reflection line per channel
    std::size_t write_ = 0;
    std::array<std::size_t, kMaximumTaps> tapDelay_{};
    std::array<float, kMaximumTaps> tapGain_{};
    std::size_t taps_ = 1;
    float wet_ = 1, gain_ = 1;
};
