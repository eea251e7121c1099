#pragma once

#include "BuiltInEffect.h"

#include <array>

// The platform's dynamics processor: a feed-forward compressor with a stereo-linked peak detector.
//
// The detector follows the largest absolute sample of a frame, rising with the attack time constant and
// falling with the release time constant. Below the threshold the gain is unity; above it the output level
// bends smoothly from the threshold towards the threshold plus the headroom, which it never exceeds:
//     out dB = threshold + headroom * (1 - exp(-(in dB - threshold) / headroom))
// so a small headroom limits hard and a large one compresses gently. The master gain follows the compression.
// The meters hold the state at the end of the last processed block, in decibels (floor -120 dB).
class BuiltInDynamicsProcessor final : public BuiltInEffect {
public:
    enum ParameterID : uint32_t {
        Threshold = 0,          // dB, -40 ... 20, default -20
        HeadRoom = 1,           // dB, 0.1 ... 40, default 5
        AttackTime = 4,         // s, 0.0001 ... 0.2, default 0.001
        ReleaseTime = 5,        // s, 0.01 ... 3, default 0.05
        MasterGain = 6,         // dB, -40 ... 40, default 0
        CompressionAmount = 1000,  // read-only: the gain the compressor applies, dB, 0 or below
        InputAmplitude = 2000,     // read-only: the detector's input level, dB
        OutputAmplitude = 3000,    // read-only: that level after compression and master gain, dB
    };

    BuiltInDynamicsProcessor();

    void reset() noexcept override;
    void process(const float* const* input, float* const* output, uint32_t frameCount) noexcept override;
    // At rest once the detector has fallen to exact zero: silence then leaves it and the meters where they are.
    bool isAtRest() const noexcept override { return envelope_ == 0; }

protected:
    void allocate() override;

private:
    enum Index : std::size_t { kThreshold, kHeadRoom, kAttack, kRelease, kMasterGain, kCompression, kInput, kOutput };
    static const std::array<BuiltInParameter, 8> kParameters;

    void updateCoefficients() noexcept;

    // Derived from the parameters at the start of a block.
    float thresholdDb_ = -20;
    float thresholdLinear_ = 0.1f;
    float headRoomDb_ = 5;
    // The detector runs in double precision: release times of seconds need coefficients within 1e-7 of 1.
    double attackCoefficient_ = 0;
    double releaseCoefficient_ = 0;
    float masterGain_ = 1;
    float masterGainDb_ = 0;

    double envelope_ = 0;
};
