#pragma once

#include "AudioDevice.h"

#include <atomic>
#include <thread>
#include <vector>

// A device with no hardware: a thread pulls buffer-sized cycles at the real-time pace and discards the
// output; the input is silence. Test hooks pump cycles by hand, make a start fail and raise device events.
class NullAudioDevice : public AudioDevice {
public:
    explicit NullAudioDevice(double sampleRate = 44100, uint32_t bufferSize = 512, uint32_t outputChannels = 2,
                             uint32_t inputChannels = 2);
    ~NullAudioDevice() override;

    std::string name() const override { return "Null device"; }
    double sampleRate() const override { return sampleRate_.load(std::memory_order_relaxed); }
    uint32_t bufferSize() const override { return bufferSize_; }
    uint32_t outputChannelCount() const override { return outputChannels_; }
    uint32_t inputChannelCount() const override { return inputChannels_; }

    void start(RenderCallback callback) override;
    void stop() override;
    bool isRunning() const override { return running_.load(); }

    // --- Test hooks ---
    // With manual pumping the device starts no thread: cycles run only through pump().
    void setManualPumping(bool manual) { manualPumping_ = manual; }
    // Runs cycles on the calling thread (while started). Returns the cycles run.
    uint32_t pump(uint32_t cycles = 1);
    // The next start throws OSStatusError(status).
    void failNextStart(OSStatus status) { failStatus_ = status; }
    // Stops as a lost device would, then tells the listeners.
    void simulateStopOnItsOwn();
    // Stops, changes nothing, and reports a configuration change.
    void simulateConfigurationChange();
    // Stops, takes the rate and reports a configuration change, as a device that joined a server at another rate.
    void simulateRateChange(double sampleRate);
    void simulateRouteChange(int reason);
    uint64_t cyclesRendered() const { return cycles_.load(); }
    // The output of the most recent cycle, one vector per channel (read while stopped or pumping).
    const std::vector<std::vector<float>>& lastOutput() const { return outputs_; }

private:
    void runCycle();
    void threadMain();

    std::atomic<double> sampleRate_;
    uint32_t bufferSize_, outputChannels_, inputChannels_;
    RenderCallback callback_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<bool> quit_{false};
    bool manualPumping_ = false;
    OSStatus failStatus_ = noErr;
    std::atomic<uint64_t> cycles_{0};
    std::vector<std::vector<float>> inputs_, outputs_;
    std::vector<const float*> inputPointers_;
    std::vector<float*> outputPointers_;
};
