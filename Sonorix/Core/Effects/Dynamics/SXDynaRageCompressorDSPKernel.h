#pragma once

#include "Compressor.h"
#include "ParameterRamper.h"
#include "RageProcessor.h"
#include "SXBuffered.h"
#include "SXDSPKernel.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

// The tube compressor's kernel: every sample through a tube-saturation stage (rage, switchable) and then a
// soft-knee compressor, each channel through stages of its own (at least two, so a mono kernel keeps the pair).
//
// A value arrives on one of three paths: the direct setters (the unit's properties) clamp to their own ranges
// (attack and release 20 ... 500 ms) and take effect at once; setParameter (the tree) clamps to the parameter
// ranges (0.1 ... 500 ms) and only records the value; startRamp (render events) clamps like setParameter and
// glides there. Every ramper is stepped once per frame and the compressors take the values every frame.
//
// Threads: setParameter and the started flag are single values the render thread reads; the direct setters
// go through the hand-off. init and reset run while no render runs.
class SXDynaRageCompressorDSPKernel : public SXDSPKernel, public SXBuffered {
public:
    enum ParameterAddress : AUParameterAddress {
        ratioAddress = 0,
        thresholdAddress = 1,
        attackDurationAddress = 2,
        releaseDurationAddress = 3,
        rageAddress = 4,
    };
    static constexpr int kParameterCount = 5;

    struct Range {
        float min, max;
    };
    static constexpr std::array<Range, kParameterCount> kParameterRanges{{
        {1, 20}, {-100, 0}, {0.1f, 500}, {0.1f, 500}, {0.1f, 20}}};
    static constexpr std::array<Range, kParameterCount> kDirectRanges{{
        {1, 20}, {-100, 0}, {20, 500}, {20, 500}, {0.1f, 20}}};
    static constexpr std::array<float, kParameterCount> kDefaults{1, 0, 0.1f, 0.1f, 0.1f};

    struct InternalData {
        // One of each per channel, made by init: a stage shared between channels would mix their signals.
        std::vector<std::unique_ptr<Compressor>> compressors;  // a compressor cannot move
        std::vector<RageProcessor> rageProcessors;
        std::array<float, kParameterCount> values = kDefaults;
        bool rageIsOn = true;
    };

    SXDynaRageCompressorDSPKernel();

    // Off the render thread: fresh compressors (from the current values) and rage stages for the rate and the
    // channel count; the rampers restart at their ui values.
    void init(int32_t channelCount, double sampleRate) override;
    void reset();
    void start() { started.store(true, std::memory_order_relaxed); }
    void stop() { started.store(false, std::memory_order_relaxed); }
    bool isStarted() const { return started.load(std::memory_order_relaxed); }
    bool isResetted() const { return resetted.load(std::memory_order_relaxed); }

    void setRatio(float value) { setNow(ratioAddress, value); }
    void setThreshold(float value) { setNow(thresholdAddress, value); }
    void setAttackDuration(float value) { setNow(attackDurationAddress, value); }
    void setReleaseDuration(float value) { setNow(releaseDurationAddress, value); }
    void setRage(float value) { setNow(rageAddress, value); }
    void setRageIsOn(bool on);

    void setParameter(AUParameterAddress address, float value);
    float getParameter(AUParameterAddress address) const;
    void startRamp(AUParameterAddress address, float value, uint32_t duration) override;

    void process(uint32_t frameCount, uint32_t bufferOffset) override;

    // The values in use (render thread's state: read it only while no render runs).
    const InternalData& internalData() const { return *data; }
    const ParameterRamper& ramper(AUParameterAddress address) const { return rampers[address]; }

private:
    void setNow(AUParameterAddress address, float value);

    std::unique_ptr<InternalData> data;
    std::atomic<bool> started{true};
    std::atomic<bool> resetted{false};
    std::array<ParameterRamper, kParameterCount> rampers;
};
