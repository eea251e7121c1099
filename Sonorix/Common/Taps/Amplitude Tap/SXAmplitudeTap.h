#pragma once

#include "AVAudioNode.h"
#include "SXNode.h"
#include "SXToggleable.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

// Measures the loudness of a node's output without being in its signal path: a tap on one output bus of the
// node's platform node stores, for every buffer handed to it, the RMS level of the first two channels (left and
// right; a one-channel buffer updates the left only, channels past the second are not measured). Clients read
// the levels whenever they like.
//
// Threads: the levels are written on the tap's delivery thread and read anywhere, each a whole 32-bit value (a
// reader may see the left level of one buffer with the right of the one before). start, stop, dispose and the
// setters run on one caller thread at a time. While installed, the tap's block holds the tap.
class SXAmplitudeTap final : public SXToggleable, public std::enable_shared_from_this<SXAmplitudeTap> {
public:
    explicit SXAmplitudeTap(uint32_t bufferSize) : bufferSize_(bufferSize) {}
    // A tap on the input's bus 0 of `bufferSize` frames, not started.
    static std::shared_ptr<SXAmplitudeTap> make(const std::shared_ptr<SXNode>& input, uint32_t bufferSize);

    uint32_t bufferSize() const { return bufferSize_; }
    bool isStarted() const override { return isStarted_.load(std::memory_order_relaxed); }
    int64_t bus() const { return bus_; }
    // While started, the tap moves to the new bus (exactly one tap stays installed).
    void setBus(int64_t bus);
    const std::shared_ptr<SXNode>& input() const { return input_; }
    // A different input while started moves the tap onto it (none leaves the tap stopped); the same one does nothing.
    void setInput(const std::shared_ptr<SXNode>& input);

    float leftAmplitude() const { return amp_[0].load(std::memory_order_relaxed); }
    float rightAmplitude() const { return amp_[1].load(std::memory_order_relaxed); }
    float amplitude() const { return (leftAmplitude() + rightAmplitude()) * 0.5f; }

    // Installs the tap (once, however often called); logs "The tapped node isn't attached to the engine" and stays
    // started without a tap when the input is in no engine.
    void start() override;
    // Removes the tap and zeroes the levels.
    void stop() override;
    void removeTap();
    // Stops and forgets the input.
    void dispose();

private:
    std::shared_ptr<AVAudioNode> tappedNode() const;
    void zeroLevels();
    // A change of bus or input while started: the tap goes, the change is made, the tap comes back.
    template <typename Change>
    void restartAround(Change change);

    std::array<std::atomic<float>, 2> amp_{};
    uint32_t bufferSize_;
    std::atomic<bool> isStarted_{false};
    int64_t bus_ = 0;
    std::shared_ptr<SXNode> input_;
};
