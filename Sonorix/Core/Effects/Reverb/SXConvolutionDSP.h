#pragma once

#include "SXSoundpipeDSPBase.h"

#include <cstdint>
#include <memory>

// Convolution with an impulse response: one partitioned-convolution engine per channel, the result scaled by
// 0.05, one partition late. No parameters and no ramps.
//
// The response and the engines are set up on the caller's thread (setUpTable, setPartitionLength,
// initConvolutionEngine); a new engine reaches a running render through the hand-off. Until an engine exists
// (no response installed, or none set up yet) the kernel passes its input through, as it does when stopped.
// Render resources released and allocated again rebuild the engines from the response and partition length
// they were set up with, so the sound stays the same; a response installed later waits for the next
// initConvolutionEngine.
class SXConvolutionDSP final : public SXSoundpipeDSPBase {
public:
    static constexpr int32_t kDefaultPartitionLength = 2048;
    static constexpr int32_t kLongestPartitionLength = 65536;
    static constexpr double kOutputGain = 0.05;

    // A power of two from 4 to kLongestPartitionLength.
    static bool isValidPartitionLength(int64_t length);

    SXConvolutionDSP();
    ~SXConvolutionDSP() override;

    // Takes over `table`, allocated with new float[size]: it is freed with the kernel or with a later table.
    void setUpTable(float* table, uint32_t size) override;
    // A length that is not valid falls back to kDefaultPartitionLength.
    void setPartitionLength(int32_t length) override;
    void initConvolutionEngine() override;
    void init(int32_t channelCount, double sampleRate) override;
    void deinit() override;
    void processSample(int32_t channel, float* in, float* out) override;

    int32_t partitionLength() const { return partitionLength_; }
    // The frames of the response installed last; 0 before one is.
    uint32_t tableLength() const;
    // Whether an engine is in use (read off the render thread while no render runs, or after one has swapped).
    bool hasEngine() const { return engine_ != nullptr; }

    struct ImpulseResponse;
    struct Engine;

private:
    void install(Engine* engine);

    std::shared_ptr<ImpulseResponse> latest_;          // caller's thread only
    std::shared_ptr<ImpulseResponse> engineResponse_;  // what the engines were set up with
    int32_t partitionLength_ = kDefaultPartitionLength;
    int32_t enginePartitionLength_ = kDefaultPartitionLength;
    Engine* engine_ = nullptr;  // owned; swapped through the hand-off while rendering
};

extern "C" SXDSPBase* createConvolutionDSP(int channelCount, double sampleRate);
