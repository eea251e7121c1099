#pragma once

#include "SXBuffered.h"
#include "SXSoundpipeKernel.h"

#include <atomic>
#include <cstdint>

// Passes its input unchanged and, while started, tracks its pitch and amplitude with one pitch-tracking module
// fed the channels interleaved, frame by frame. Stopped, both readings are 0 from the next frame rendered.
// The module is made at each init with the hop size and peak count set then; it reports 100 Hz until its first
// analysis.
//
// Threads: the readings, the settings and started are atomics; the module is made and freed while no render
// runs (init, and destroyTracker at deallocation).
class SXFrequencyTrackerDSPKernel : public SXSoundpipeKernel, public SXBuffered {
public:
    SXFrequencyTrackerDSPKernel() = default;
    ~SXFrequencyTrackerDSPKernel() override;
    SXFrequencyTrackerDSPKernel(const SXFrequencyTrackerDSPKernel&) = delete;
    SXFrequencyTrackerDSPKernel& operator=(const SXFrequencyTrackerDSPKernel&) = delete;

    // A hop from 64 to 4096 whose double is a power of two, and 1 to 100 peaks, are what the module can work with.
    static bool isValidHopSize(uint32_t hopSize);
    static bool isValidPeakCount(uint32_t peakCount);

    void init(int32_t channelCount, double sampleRate) override;
    void destroyTracker();

    // Taken by the next init. A value the module cannot work with is refused (false) and the previous one kept.
    bool setHopSize(uint32_t value);
    bool setPeakCount(uint32_t value);
    int32_t hopSize() const { return hopSize_.load(std::memory_order_relaxed); }
    int32_t peakCount() const { return peakCount_.load(std::memory_order_relaxed); }

    void start() { started.store(true, std::memory_order_relaxed); }
    void stop() { started.store(false, std::memory_order_relaxed); }
    bool isPlaying() const { return started.load(std::memory_order_relaxed); }

    float trackedAmplitude() const { return trackedAmplitude_.load(std::memory_order_relaxed); }
    float trackedFrequency() const { return trackedFrequency_.load(std::memory_order_relaxed); }

    void process(uint32_t frameCount, uint32_t bufferOffset) override;
    void startRamp(AUParameterAddress, float, uint32_t) override {}

    const sp_ptrack* tracker() const { return ptrack; }

private:
    sp_ptrack* ptrack = nullptr;
    std::atomic<float> trackedAmplitude_{0};
    std::atomic<float> trackedFrequency_{0};
    std::atomic<int32_t> hopSize_{4096};
    std::atomic<int32_t> peakCount_{20};
    std::atomic<bool> started{true};
};
