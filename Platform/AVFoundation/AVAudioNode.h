#pragma once

#include "AVAudioConnectionPoint.h"
#include "AVAudioFormat.h"
#include "AVAudioNodeTap.h"
#include "AVAudioTime.h"

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <memory>
#include <string>

class AVAudioEngine;

// A node of an engine's graph. The plain node is a placeholder: one input, one output, renders silence.
// Busses and formats are set by the engine as nodes are connected.
class AVAudioNode : public std::enable_shared_from_this<AVAudioNode> {
public:
    AVAudioNode() = default;
    virtual ~AVAudioNode() = default;
    AVAudioNode(const AVAudioNode&) = delete;
    AVAudioNode& operator=(const AVAudioNode&) = delete;
    static std::shared_ptr<AVAudioNode> make() { return std::make_shared<AVAudioNode>(); }

    // The engine the node is attached to; none when unattached.
    std::shared_ptr<AVAudioEngine> engine() const { return engine_.lock(); }

    virtual AVAudioNodeBus numberOfInputs() const { return 1; }
    virtual AVAudioNodeBus numberOfOutputs() const { return 1; }
    virtual AVAudioFormat inputFormat(AVAudioNodeBus bus) const;
    virtual AVAudioFormat outputFormat(AVAudioNodeBus bus) const;

    // The time of the node's most recent render cycle; none before it first rendered.
    std::shared_ptr<AVAudioTime> lastRenderTime() const;
    // Hands the bus's output to the block, in buffers of bufferSize frames, on a thread of the tap's own.
    // The format defaults to the bus's output format. Raises the platform exception when the bus already
    // has a tap or the format is not standard. Only output bus 0 renders.
    void installTapOnBus(AVAudioNodeBus bus, AVAudioFrameCount bufferSize, const std::optional<AVAudioFormat>& format,
                         AVAudioNodeTapBlock block);
    void removeTapOnBus(AVAudioNodeBus bus);
    std::shared_ptr<AVAudioNodeTap> tapOnBus(AVAudioNodeBus bus) const;

    // Clears rendering state (a unit's tails and scheduled events).
    virtual void reset() {}

    // "<ClassName 0x...>".
    virtual std::string description() const;
    virtual const char* className() const { return "AVAudioNode"; }

    // The format a new node's busses have: standard, 44.1 kHz, stereo.
    static AVAudioFormat defaultFormat();

protected:
    friend class AVAudioEngine;
    friend class AVAudioRenderGraph;
    // Set by the engine when a connection gives a bus its format. Throws OSStatusError when refused.
    virtual void setInputFormat(AVAudioNodeBus bus, const AVAudioFormat& format) { inputFormats_[bus] = format; }
    virtual void setOutputFormat(AVAudioNodeBus bus, const AVAudioFormat& format) { outputFormats_[bus] = format; }
    void setEngine(const std::shared_ptr<AVAudioEngine>& engine) { engine_ = engine; }
    // Render thread: records the cycle's time (a sequence count lets readers see a consistent pair). Only the
    // render thread writes: plain stores around a fence, no read-modify-write. Inline, as every node of every
    // cycle calls it, a resting one too.
    void noteRenderTime(int64_t sampleTime, uint64_t hostTime, double sampleRate) {
        const uint32_t sequence = renderTimeSequence_.load(std::memory_order_relaxed);
        renderTimeSequence_.store(sequence + 1, std::memory_order_relaxed);  // odd: writing
        std::atomic_thread_fence(std::memory_order_release);
        renderSampleTime_.store(sampleTime, std::memory_order_relaxed);
        renderHostTime_.store(hostTime, std::memory_order_relaxed);
        renderSampleRate_.store(sampleRate, std::memory_order_relaxed);
        renderTimeSequence_.store(sequence + 2, std::memory_order_release);
    }

private:
    void graphChanged();

    std::weak_ptr<AVAudioEngine> engine_;
    mutable std::mutex tapsMutex_;
    std::map<AVAudioNodeBus, std::shared_ptr<AVAudioNodeTap>> taps_;
    std::map<AVAudioNodeBus, AVAudioFormat> inputFormats_, outputFormats_;
    std::atomic<uint32_t> renderTimeSequence_{0};
    std::atomic<int64_t> renderSampleTime_{0};
    std::atomic<uint64_t> renderHostTime_{0};
    std::atomic<double> renderSampleRate_{0};
};
