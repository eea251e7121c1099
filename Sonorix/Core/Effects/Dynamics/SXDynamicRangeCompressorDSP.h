#pragma once

#include "SXSoundpipeFilterDSP.h"

#include <array>
#include <atomic>

// Feed-forward compressor (a ratio below 1 expands) that also reports how much it compresses: the mean
// |input - output| of each process call over its channels and frames, read at the address after the ramp
// duration. A stopped kernel reports 0 for its calls; a call of 0 frames leaves the figure as it was.
class SXDynamicRangeCompressorDSP final : public SXSoundpipeFilterDSP<sp_compressor> {
public:
    enum Address : AUParameterAddress {
        ratioAddress = 0,
        thresholdAddress = 1,
        attackDurationAddress = 2,
        releaseDurationAddress = 3,
        rampDurationAddress = 4,
        compressionAmountAddress = 5,
    };

    SXDynamicRangeCompressorDSP();

    static constexpr std::array<SXFilterParameter, 4> parameters{{
        {"ratio", "Ratio to compress with, a value > 1 will compress", kAudioUnitParameterUnit_Hertz, 0.01, 100, 1},
        {"threshold", "Threshold (in dB) 0 = max", kAudioUnitParameterUnit_Generic, -100, 0, 0},
        {"attackDuration", "Attack duration", kAudioUnitParameterUnit_Seconds, 0, 1, 0.1},
        {"releaseDuration", "Release duration", kAudioUnitParameterUnit_Seconds, 0, 1, 0.1},
    }};

    void init(int32_t channels, double rate) override;
    void process(uint32_t frameCount, uint32_t bufferOffset) override;
    float getParameter(AUParameterAddress address) override;

private:
    // Written by the render thread, read by any.
    std::atomic<float> compressionAmount_{0};

private:
    static void apply(sp_compressor*, const float*);
    static const SXFilterModule<sp_compressor> kModule;
};

extern "C" SXDSPBase* createDynamicRangeCompressorDSP(int channelCount, double sampleRate);
