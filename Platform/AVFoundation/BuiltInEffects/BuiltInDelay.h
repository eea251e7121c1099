#pragma once

#include "BuiltInEffect.h"

#include <array>
#include <vector>

// The platform's delay unit: a delay line per channel whose output passes a one-pole low-pass; the filtered echo
// is both the wet signal and what is fed back. Echoes therefore come every delay time, each scaled by the feedback
// and darkened once more by the low-pass. The mix crossfades linearly from the input (0 %) to the echoes (100 %).
class BuiltInDelay final : public BuiltInEffect {
public:
    enum ParameterID : uint32_t {
        WetDryMix = 0,      // %, 0 ... 100, default 100
        DelayTime = 1,      // s, 0 ... 2, default 1; below one sample acts as one sample
        Feedback = 2,       // %, -100 ... 100, default 50; negative inverts every other echo
        LowPassCutoff = 3,  // Hz, 10 ... half the sample rate, default 15000
    };

    static constexpr double kMaximumDelayTime = 2.0;

    BuiltInDelay();

    void reset() noexcept override;
    void process(const float* const* input, float* const* output, uint32_t frameCount) noexcept override;

protected:
    void allocate() override;
    float clampValue(const BuiltInParameter& info, float value) const noexcept override;

private:
    enum Index : std::size_t { kMix, kTime, kFeedback, kCutoff };
    static const std::array<BuiltInParameter, 4> kParameters;

    struct Channel {
        std::vector<float> line;
        float lowPass = 0;
    };

    void updateCoefficients() noexcept;

    std::vector<Channel> channels_;
    std::size_t writeIndex_ = 0;
    // Derived from the parameters at the start of a block.
    double delaySamples_ = 1;
    float feedback_ = 0;
    float lowPassCoefficient_ = 1;
    float wet_ = 1;
};
