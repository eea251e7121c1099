#pragma once

#include "AVAudioConnectionPoint.h"
#include "AVAudioFormat.h"
#include "AVAudioIONode.h"
#include "AVAudioMixerNode.h"
#include "AVAudioNode.h"
#include "AVAudioPCMBuffer.h"
#include "AVAudioSessionDeviceLink.h"
#include "AudioDevice.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class AUAudioUnit;
class AURenderCycleHold;
class AVAudioRenderGraph;

// Posted on the default centre, object = the engine, after the engine stopped because the device's
// configuration changed.
inline constexpr const char* AVAudioEngineConfigurationChangeNotification = "AVAudioEngineConfigurationChangeNotification";

enum class AVAudioEngineManualRenderingMode { offline = 0, realtime = 1 };
enum class AVAudioEngineManualRenderingStatus {
    error = -1,
    success = 0,
    insufficientDataFromInputNode = 1,
    cannotDoInCurrentContext = 2,
};
using AVAudioEngineManualRenderingBlock =
    std::function<AVAudioEngineManualRenderingStatus(AVAudioFrameCount numberOfFrames, AudioBufferList* outBuffer,
                                                     OSStatus* outError)>;

// A graph of nodes rendered by pulling from the output node: through the device while running, or by
// the caller in manual rendering mode. Attaching, detaching, connecting and disconnecting are safe while
// a render thread runs: each change compiles a new render graph that the render thread picks up at its
// next cycle (old graphs are freed off the render thread), so rendering never waits on a lock.
class AVAudioEngine : public std::enable_shared_from_this<AVAudioEngine> {
public:
    // With the default device (AudioDevice::makeDefault) or the one given.
    static std::shared_ptr<AVAudioEngine> make(std::shared_ptr<AudioDevice> device = nullptr);
    ~AVAudioEngine();
    AVAudioEngine(const AVAudioEngine&) = delete;
    AVAudioEngine& operator=(const AVAudioEngine&) = delete;

    // --- Nodes ---
    // Raises the platform exception for a node attached to another engine; attaching again is a no-op.
    void attach(const std::shared_ptr<AVAudioNode>& node);
    // Drops the node's connections; its unit's render resources are freed once no cycle renders it.
    // Raises for a node not attached to this engine.
    void detach(const std::shared_ptr<AVAudioNode>& node);
    std::vector<std::shared_ptr<AVAudioNode>> attachedNodes() const;

    // --- Connections (all raise the platform exception for unattached nodes, bad busses or formats) ---
    // Replaces whatever is connected to the source's output bus and to the destination's input bus.
    void connect(const std::shared_ptr<AVAudioNode>& source, const std::shared_ptr<AVAudioNode>& destination,
                 AVAudioNodeBus fromBus, AVAudioNodeBus toBus, const std::optional<AVAudioFormat>& format);
    // Source bus 0; the destination's next available input bus for a mixer, else bus 0.
    void connect(const std::shared_ptr<AVAudioNode>& source, const std::shared_ptr<AVAudioNode>& destination,
                 const std::optional<AVAudioFormat>& format);
    // One output bus to several inputs at once, replacing that bus's connections (an empty list disconnects).
    void connect(const std::shared_ptr<AVAudioNode>& source, const std::vector<AVAudioConnectionPoint>& destinations,
                 AVAudioNodeBus fromBus, const std::optional<AVAudioFormat>& format);
    void disconnectNodeInput(const std::shared_ptr<AVAudioNode>& node);
    void disconnectNodeInput(const std::shared_ptr<AVAudioNode>& node, AVAudioNodeBus bus);
    void disconnectNodeOutput(const std::shared_ptr<AVAudioNode>& node);
    void disconnectNodeOutput(const std::shared_ptr<AVAudioNode>& node, AVAudioNodeBus bus);
    // In the order the connections were made.
    std::vector<AVAudioConnectionPoint> outputConnectionPoints(const std::shared_ptr<AVAudioNode>& node,
                                                               AVAudioNodeBus bus) const;
    std::optional<AVAudioConnectionPoint> inputConnectionPoint(const std::shared_ptr<AVAudioNode>& node,
                                                               AVAudioNodeBus bus) const;

    std::shared_ptr<AVAudioOutputNode> outputNode() const { return outputNode_; }
    // Made and attached on first use.
    std::shared_ptr<AVAudioInputNode> inputNode();
    // Made on first use, attached and connected to the output node.
    std::shared_ptr<AVAudioMixerNode> mainMixerNode();

    // --- Running ---
    // Allocates the render resources of every attached unit.
    void prepare();
    // Plays the graph as it is: where the device's rate is another than the graph's, the output node converts.
    // Throws OSStatusError when the device cannot start.
    void start();
    void pause();
    void stop();
    // Resets every attached node.
    void reset();
    bool isRunning() const { return running_.load(); }

    // --- Manual rendering ---
    // Raises the platform exception while running, for a format other than standard or a frame count of 0.
    void enableManualRenderingMode(AVAudioEngineManualRenderingMode mode, const AVAudioFormat& pcmFormat,
                                   AVAudioFrameCount maximumFrameCount);
    void disableManualRenderingMode();
    bool isInManualRenderingMode() const { return manual_.load(); }
    AVAudioEngineManualRenderingMode manualRenderingMode() const { return manualMode_; }
    AVAudioFormat manualRenderingFormat() const { return manualFormat_; }
    AVAudioFrameCount manualRenderingMaximumFrameCount() const { return manualMaximumFrames_; }
    AVAudioFramePosition manualRenderingSampleTime() const { return sampleTime_.load(); }
    // Renders the next frames into the buffer (its frameLength becomes numberOfFrames). Throws
    // OSStatusError outside manual mode or for more frames than the buffer or the maximum holds.
    AVAudioEngineManualRenderingStatus renderOffline(AVAudioFrameCount numberOfFrames, AVAudioPCMBuffer& buffer);
    // A block for render threads: renders into the list (buffers without memory get the engine's).
    AVAudioEngineManualRenderingBlock manualRenderingBlock();

    // A node's taps changed: the render graph picks them up.
    void nodeTapsChanged();

    // --- Device (stand-in extras) ---
    // The shared audio session reports this device from the engine's making on (rate, buffer, route and
    // route changes), and again after each start.
    std::shared_ptr<AudioDevice> device() const { return device_; }
    // Moves a stopped graph to the device's rate where the device changed it (a JACK server joined at its own):
    // every bus and connection at the graph's old rate goes to the new one, and units take their render resources
    // again at it as the graph is next prepared. What was made at another rate stays there, converted as before.
    // Nothing while running or rendering manually.
    void followDeviceRate();
    // How many render cycles kept an older graph because the retired-graph ring had no room (logged, too).
    uint64_t renderGraphAdoptionsDeferred() const { return adoptionsDeferred_.load(std::memory_order_relaxed); }

private:
    struct Connection {
        std::shared_ptr<AVAudioNode> source;
        AVAudioNodeBus sourceBus;
        std::shared_ptr<AVAudioNode> destination;
        AVAudioNodeBus destinationBus;
        AVAudioFormat format;
    };

    AVAudioEngine() = default;
    void requireAttached(const std::shared_ptr<AVAudioNode>& node, const char* role) const;
    AVAudioFormat checkedFormat(const std::optional<AVAudioFormat>& format, const std::shared_ptr<AVAudioNode>& source,
                                AVAudioNodeBus bus) const;
    void addConnection(const std::shared_ptr<AVAudioNode>& source, AVAudioNodeBus fromBus,
                       const std::shared_ptr<AVAudioNode>& destination, AVAudioNodeBus toBus, const AVAudioFormat& format);
    void setNodeFormat(const std::shared_ptr<AVAudioNode>& node, bool input, AVAudioNodeBus bus,
                       const AVAudioFormat& format);
    AVAudioFormat ioFormat(bool input) const;

    // Graph snapshots.
    void rebuild(const AUAudioUnit* excluded = nullptr);
    AVAudioRenderGraph* compile(const AUAudioUnit* excluded);
    void publish(AVAudioRenderGraph* graph);
    void takeOverRendering();  // only while no renderer runs
    // While no cycle runs: the nodes that take timed changes (units, mixers) are told whether the engine renders
    // them, so that changes made while it is stopped apply at once.
    void tellNodesRendering(bool running);
    void tellRendering(const std::shared_ptr<AVAudioNode>& node, bool running);
    void reclaim();
    void quiesce(const std::shared_ptr<AUAudioUnit>& unit);
    void deallocateWhenUnused(const std::shared_ptr<AVAudioNode>& node);
    void adoptPendingGraph();  // render thread
    // `hostTime`: of the cycle's first frame.
    void renderCycle(uint64_t hostTime, uint32_t frames, const float* const* inputs, uint32_t inputChannels,
                     float* const* outputs, uint32_t outputChannels);
    AVAudioEngineManualRenderingStatus renderManually(AVAudioFrameCount frames, AudioBufferList* list,
                                                      OSStatus* error);
    void deviceStopped(bool configurationChanged);

    mutable std::recursive_mutex mutex_;  // never taken by the render thread
    std::vector<std::shared_ptr<AVAudioNode>> attached_;
    std::vector<Connection> connections_;
    std::shared_ptr<AVAudioOutputNode> outputNode_;
    std::shared_ptr<AVAudioInputNode> inputNode_;
    std::shared_ptr<AVAudioMixerNode> mainMixer_;
    std::shared_ptr<AudioDevice> device_;
    int deviceListener_ = 0;
    std::unique_ptr<AVAudioSessionDeviceLink> sessionLink_;  // the session reports this engine's device

    std::atomic<bool> running_{false};
    bool prepared_ = false;
    std::atomic<bool> manual_{false};
    AVAudioEngineManualRenderingMode manualMode_ = AVAudioEngineManualRenderingMode::offline;
    AVAudioFormat manualFormat_;
    AVAudioFrameCount manualMaximumFrames_ = 0;
    std::vector<float> manualScratch_;
    std::atomic<int64_t> sampleTime_{0};

    // Snapshot hand-over: the builder publishes into pending_, the renderer takes it and retires the one
    // it used into a ring that the builder frees.
    static constexpr std::size_t kRetiredCapacity = 64;
    std::atomic<AVAudioRenderGraph*> pending_{nullptr};
    AVAudioRenderGraph* active_ = nullptr;
    std::array<std::atomic<AVAudioRenderGraph*>, kRetiredCapacity> retired_{};
    std::atomic<std::size_t> retiredHead_{0}, retiredTail_{0};
    std::atomic<uint64_t> adoptionsDeferred_{0};
    uint64_t adoptionsDeferredLogged_ = 0;
    std::atomic<uint64_t> acknowledged_{0};
    // Taken once per render cycle for every unit the engine renders (see AURenderCycleHold); shared with the
    // units, which may outlive the engine.
    std::shared_ptr<AURenderCycleHold> renderHold_;
    uint64_t generation_ = 0;
    std::vector<std::pair<std::shared_ptr<AVAudioNode>, uint64_t>> deallocateLater_;
};
