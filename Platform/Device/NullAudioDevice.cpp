/*
 * Drives a render callback at the pace of a sound card with the given rate and buffer size,
 * without any hardware. start() keeps the callback and, unless pumping is manual, starts a thread;
 * that thread and pump() both go through runCycle(), which hands over the same channel buffers
 * each time. stop() joins the thread before running_ falls. The simulated stop and configuration
 * changes stop first and notify afterwards, so listeners hear of a device that has already
 * stopped.
 */
#include "NullAudioDevice.h"

#include "HostTime.h"
#include "OSStatusError.h"

#include <chrono>

NullAudioDevice::NullAudioDevice(double sampleRate, uint32_t bufferSize, uint32_t outputChannels,
                                 uint32_t inputChannels)
    : sampleRate_(sampleRate), bufferSize_(bufferSize), outputChannels_(outputChannels), inputChannels_(inputChannels),
      inputs_(inputChannels, std::vector<float>(bufferSize)), outputs_(outputChannels, std::vector<float>(bufferSize)) {
    // These pointers stay good because the channel vectors are never resized afterwards.
    for (auto& in : inputs_) inputPointers_.push_back(in.data());
    for (auto& out : outputs_) outputPointers_.push_back(out.data());
}

NullAudioDevice::~NullAudioDevice() { stop(); }

void NullAudioDevice::start(RenderCallback callback) {
    if (running_) return;
    if (failStatus_ != noErr) {
        OSStatus status = failStatus_;
        // Cleared before the throw, so one request fails one start only.
        failStatus_ = noErr;
        throw OSStatusError(status, "the audio device could not start");
    }
    callback_ = std::move(callback);
    quit_ = false;
    running_ = true;
    if (!manualPumping_) thread_ = std::thread([this] { threadMain(); });
}

void NullAudioDevice::stop() {
    quit_ = true;
    if (thread_.joinable()) thread_.join();
    running_ = false;
}

uint32_t NullAudioDevice::pump(uint32_t cycles) {
    uint32_t done = 0;
    // Runs nothing while the thread does the cycles, and ends early if the callback stops the
    // device.
    for (; done < cycles && running_ && !thread_.joinable(); ++done) runCycle();
    return done;
}

void NullAudioDevice::runCycle() {
    if (callback_)
        callback_(AudioGetCurrentHostTime(), bufferSize_, inputPointers_.data(), inputChannels_,
                  outputPointers_.data(), outputChannels_);
    cycles_.fetch_add(1, std::memory_order_relaxed);
}

void NullAudioDevice::threadMain() {
    using clock = std::chrono::steady_clock;
    // 512 frames at 44100 Hz give about 11.6 ms. The rate is read once per start.
    const auto period = std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(bufferSize_ / sampleRate()));
    auto next = clock::now();
    while (!quit_.load(std::memory_order_acquire)) {
        runCycle();
        next += period;
        auto now = clock::now();
        if (next < now - 4 * period) next = now;  // fell far behind: don't burst to catch up
        std::this_thread::sleep_until(next);
    }
}

void NullAudioDevice::simulateStopOnItsOwn() {
    stop();
    notify(AudioDeviceEvent::stoppedOnItsOwn);
}

void NullAudioDevice::simulateConfigurationChange() {
    stop();
    notify(AudioDeviceEvent::configurationChanged);
}

void NullAudioDevice::simulateRateChange(double sampleRate) {
    stop();
    sampleRate_.store(sampleRate, std::memory_order_relaxed);
    notify(AudioDeviceEvent::configurationChanged);
}

void NullAudioDevice::simulateRouteChange(int reason) { notify(AudioDeviceEvent::routeChanged, reason); }
