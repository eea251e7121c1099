#pragma once

#include "AVAudioConnectionPoint.h"
#include "AVAudioFormat.h"
#include "NSError.h"
#include "Notification.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class AVAudioEngine;
class AVAudioFile;
class AVAudioNode;
class SXMIDI;
class SXMixer;
class SXNode;
class SXDevice;
class SXPeriodicFunction;

// Engine notifications, posted on the default centre with no sender while
// SXSettings::notificationsEnabled() is true.
extern const std::string SXEngineStarted;
extern const std::string SXEngineRestartedAfterRouteChange;           // user info: the route change's
extern const std::string SXEngineRestartedAfterConfigurationChange;  // user info: the configuration change's

// The owner of the process's one audio engine and of what hangs off it: the MIDI hub, the graph's end
// (output, final mixer, nodes waiting for it), start/stop/restart and the safe connections.
// Class-level only; used from one thread at a time (the main thread, or the host's set-up thread).
class SXManager {
public:
    // --- The engine ---
    // Made on first read; with audio input enabled its input node exists before anything connects.
    static std::shared_ptr<AVAudioEngine> engine();
    // Replaces the engine; nodes attached to the old one stay there.
    static void setEngine(std::shared_ptr<AVAudioEngine> engine);
    // The session's sample rate when first read; read again wherever the manager starts the engine.
    static double deviceSampleRate();
    static std::shared_ptr<SXMIDI> midi();
    static AVAudioFormat format();
    static bool shouldBeRunning();
    static void setShouldBeRunning(bool value);

    // --- The graph's end ---
    static std::shared_ptr<SXNode> output();
    // Puts the node on the air through the final mixer: a mixer becomes the final mixer itself, anything
    // else (or none) feeds a new one; the final mixer is connected to the engine's output node.
    static void setOutput(std::shared_ptr<SXNode> output);
    static std::shared_ptr<SXMixer> finalMixer();
    // Connects the waiting nodes to the new final mixer.
    static void setFinalMixer(std::shared_ptr<SXMixer> mixer);
    static std::vector<std::shared_ptr<SXNode>> internalConnections();
    static void setInternalConnections(std::vector<std::shared_ptr<SXNode>> nodes);
    // A node asking to be fed into the final mixer when one is next assigned.
    static void addInternalConnection(std::shared_ptr<SXNode> node);
    static void disconnectAllInputs();

    // --- Start, stop, restart ---
    static void start();
    static void start(const std::vector<std::shared_ptr<SXPeriodicFunction>>& withPeriodicFunctions);
    static void stop();
    // A new engine fed by a new, empty final mixer; nothing of the old one is stopped or emptied.
    static void shutdown();
    static void updateSessionCategoryAndOptions();
    // The observers' entry points: run the handlers on the main thread.
    static void restartEngineAfterRouteChange(const Notification& notification);
    static void restartEngineAfterConfigurationChange(const Notification& notification);

    // --- Safe connections: attach what is not attached; while running, keep mixers fed ---
    static void connect(const std::shared_ptr<AVAudioNode>& node1, const std::shared_ptr<AVAudioNode>& node2,
                        const std::optional<AVAudioFormat>& format);
    static void connect(const std::shared_ptr<AVAudioNode>& node1, const std::shared_ptr<AVAudioNode>& node2,
                        AVAudioNodeBus fromBus, AVAudioNodeBus toBus, const std::optional<AVAudioFormat>& format);
    static void connect(const std::shared_ptr<AVAudioNode>& sourceNode,
                        const std::vector<AVAudioConnectionPoint>& destNodes, AVAudioNodeBus fromBus,
                        const std::optional<AVAudioFormat>& format);
    // Detaches each node that belongs to an engine, from that engine.
    static void detach(const std::vector<std::shared_ptr<AVAudioNode>>& nodes);
    // Logs one line per connection of the graph that feeds the engine's output node.
    static void printConnections();

    // Devices
    // Read from the shared audio session on every call. None when the session reports no list of inputs;
    // a port with data sources gives one device per data source.
    static std::optional<std::vector<std::shared_ptr<SXDevice>>> inputDevices();
    // The current route's outputs (empty when it has none).
    static std::optional<std::vector<std::shared_ptr<SXDevice>>> outputDevices();
    // The preferred input, else the current route's first input.
    static std::shared_ptr<SXDevice> inputDevice();
    static std::shared_ptr<SXDevice> outputDevice();
    // Makes the device's port (and its matching data source) the session's preferred input. Throws
    // SXError::DeviceNotFound when no available input has the device's name, and passes the session's
    // own errors on.
    static void setInputDevice(const std::shared_ptr<SXDevice>& device);
    // The output follows the session's route; choosing one does nothing and always succeeds.
    static void setOutputDevice(const std::shared_ptr<SXDevice>& device);

    // Offline rendering
    // Renders the shared engine's graph into the file (AVAudioEngineExtensions::renderToFile); throws NSError.
    static void renderToFile(AVAudioFile& file, AVAudioFrameCount maximumFrameCount, double duration,
                             const std::function<void()>& prerender = nullptr,
                             const std::function<void(double)>& progress = nullptr);
    // The same for callers that take errors as results: false, with the error stored when `error` is given.
    static bool renderToFile(AVAudioFile& file, AVAudioFrameCount maximumFrameCount, double duration,
                             std::optional<NSError>* error, const std::function<void()>& prerender,
                             const std::function<void(double)>& progress);

    // Back to a fresh process's state: no engine, output, final mixer, waiting nodes or observers.
    static void resetForTesting();

private:
    static void routeChanged(const Notification& notification);
    static void configurationChanged(const Notification& notification);
    static void removeObservers();
};
