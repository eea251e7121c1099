#pragma once

#include "AUArrivalCount.h"
#include "SXBuffered.h"
#include "SXSoundpipeKernel.h"

#include <atomic>
#include <functional>

// Measures the level of each render call (left and right) and passes the signal through unchanged.
//
// Threads: process runs on the render thread; the amplitudes it writes are read from any thread, and the
// threshold, mode and started flag it reads are written from any thread, so all of them are atomics. A new
// threshold callback reaches the render thread through the hand-off; the one it replaces is destroyed off the
// render thread.
class SXAmplitudeTrackerDSPKernel : public SXSoundpipeKernel, public SXBuffered {
public:
    SXAmplitudeTrackerDSPKernel() = default;
    ~SXAmplitudeTrackerDSPKernel() override;
    SXAmplitudeTrackerDSPKernel(const SXAmplitudeTrackerDSPKernel&) = delete;
    SXAmplitudeTrackerDSPKernel& operator=(const SXAmplitudeTrackerDSPKernel&) = delete;

    // Two fresh RMS followers at the current half-power point.
    void init(int32_t channelCount, double sampleRate) override;
    // Frees the RMS followers (render resources are gone); the context stays.
    void destroyRMS();

    void start() { started.store(true, std::memory_order_relaxed); }
    // The levels read 0 from now on, also while nothing renders.
    void stop() {
        started.store(false, std::memory_order_relaxed);
        leftAmplitude_.store(0, std::memory_order_relaxed);
        rightAmplitude_.store(0, std::memory_order_relaxed);
    }
    bool isPlaying() const { return started.load(std::memory_order_relaxed); }

    // Taken by the next init.
    void setHalfPowerPoint(float hertz) { halfPowerPoint = hertz; }
    // Whether a level of 0 crosses the threshold decides whether the kernel rests: a resting graph asks again.
    void setThreshold(float value) {
        threshold.store(value, std::memory_order_relaxed);
        AUArrivalCount::noteArrival();
    }
    void setMode(int32_t value) { mode.store(value, std::memory_order_relaxed); }
    // The callback runs on the render thread, inside the render call: it must not block, allocate, lock or do
    // I/O (hand such work to another thread). Any thread may set it, at any time.
    void setThresholdCallback(std::function<void(bool)> callback);

    float leftAmplitude() const { return leftAmplitude_.load(std::memory_order_relaxed); }
    float rightAmplitude() const { return rightAmplitude_.load(std::memory_order_relaxed); }

    void process(uint32_t frameCount, uint32_t bufferOffset) override;
    // At rest when both followers have fallen to exact zero and the levels reported are 0 below the threshold:
    // silence then reports the same.
    bool isAtRest() const override;
    // No parameters to ramp.
    void startRamp(AUParameterAddress, float, uint32_t) override {}

private:
    void reportThreshold();

    sp_rms* leftRMS = nullptr;
    sp_rms* rightRMS = nullptr;
    std::atomic<float> threshold{1.0f};
    float halfPowerPoint = 10.0f;
    std::atomic<bool> started{true};
    std::atomic<float> leftAmplitude_{0.0f};
    std::atomic<float> rightAmplitude_{0.0f};
    bool isAboveThreshold = false;
    std::atomic<int32_t> mode{0};
    std::function<void(bool)>* thresholdCallback = nullptr;  // owned; the render thread's
};
