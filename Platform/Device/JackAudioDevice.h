#pragma once

#include "AudioDevice.h"
#include "JackClient.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class NullAudioDevice;

// The engine's device on a JACK server: its own output ports (and input ports when input is enabled) on
// the process's shared JACK client, connected to the system's ports the first time it starts. The
// render callback runs in JACK's process callback. Stopping only silences the ports: the client, the
// ports and their connections stay, so a restart plays where the last run played.
//
// Events (on the client's worker thread, never the process thread): a system port coming or going is a
// route change (reason AudioDeviceRouteChangeReason); the server going away or changing its rate stops
// the device and is a configuration change. A new buffer size is only reported by bufferSize(): the
// device plays on.
//
// A device on the shared client follows it to a server that comes back (JackClient's server return): it takes
// the new client, tells of a configuration change (on the watching thread), and its next start registers and
// connects its ports there as the first start did, and tells that it restarted. Made while no server runs, it
// has no client: it plays silent meanwhile, its cycles pulled at the real-time pace as the null device pulls them
// (at that device's rate and cycle length), and joins the first server that starts in the same way.
class JackAudioDevice : public AudioDevice, public JackClient::ProcessHandler,
                        public std::enable_shared_from_this<JackAudioDevice> {
public:
    static constexpr uint32_t kMaxChannels = 16;

    // None for a dead client or channel counts above kMaxChannels.
    static std::shared_ptr<JackAudioDevice> make(std::shared_ptr<JackClient> client, uint32_t outputChannels = 2,
                                                 uint32_t inputChannels = 2);
    // On the shared client, or waiting for a server when none runs; none when this process may not connect to a
    // server at all (see JackClient::setServerConnectionsAllowed).
    static std::shared_ptr<JackAudioDevice> makeOnSharedClient();
    // Tests: called in makeOnSharedClient right after its first look for the shared client (none: nothing), so that
    // a test can start a server just then.
    static void setAfterFirstLookForTesting(std::function<void()> hook);
    ~JackAudioDevice() override;

    std::string name() const override;
    double sampleRate() const override;
    uint32_t bufferSize() const override;
    // Asks the server for cycles of `frames` frames (jack_set_buffer_size): the server's whole graph, every other
    // client included, then runs at them. Returns the server's period afterwards, granted or not.
    uint32_t requestBufferSize(uint32_t frames);
    uint32_t outputChannelCount() const override { return outputChannels_; }
    uint32_t inputChannelCount() const override { return inputEnabled_ ? inputChannels_ : 0; }

    // Registers the ports on the first start on a server. Throws OSStatusError when the server is gone or refuses.
    void start(RenderCallback callback) override;
    void stop() override;
    bool isRunning() const override { return running_.load(); }

    std::vector<AudioDevicePort> outputPorts() const override;
    std::vector<AudioDevicePort> inputPorts() const override;

    // Input ports are registered (and connected to the system's capture ports) only when enabled before
    // a start. Off by default.
    void setInputEnabled(bool enabled);
    bool isInputEnabled() const { return inputEnabled_; }

    // The client it plays on now: a new one once it followed the shared client to a server that came back; none
    // while it waits for a first server.
    std::shared_ptr<JackClient> jackClient() const;
    // Whether it is on a server that runs (not while it waits for a first server, nor once its server went away).
    bool hasServer() const;
    // Full names of this device's own ports (empty before the first start).
    std::vector<std::string> outputPortNames() const;
    std::vector<std::string> inputPortNames() const;

    void process(jack_nframes_t frames) noexcept override;

private:
    JackAudioDevice(std::shared_ptr<JackClient> client, uint32_t outputChannels, uint32_t inputChannels);
    void registerPorts();  // under mutex_
    void clientEvent(JackClientEvent event);
    void stopOnItsOwn(AudioDeviceEvent event);
    void listenTo(const std::shared_ptr<JackClient>& client);
    // The shared client opened anew on a server that started or came back: play there from the next start.
    void rejoin(const std::shared_ptr<JackClient>& client);
    // The shared client found as the device is made.
    void joinAtOnce(const std::shared_ptr<JackClient>& client);
    std::vector<AudioDevicePort> route(bool output) const;

    std::mutex joining_;              // one rejoin at a time
    mutable std::mutex clientMutex_;  // guards client_ alone
    std::shared_ptr<JackClient> client_;
    uint32_t outputChannels_, inputChannels_;
    bool inputEnabled_ = false;
    std::string portPrefix_;
    int listener_ = 0;
    int returnListener_ = 0;  // following the shared client
    bool lost_ = false;       // not played on a server since it was made waiting, or since it stopped on its own;
                              // under mutex_
    // Pulls the cycles while it waits for a first server: made with the device, started and stopped under mutex_.
    std::unique_ptr<NullAudioDevice> standIn_;

    mutable std::mutex mutex_;  // guards the port lists and starting/stopping; never taken while processing
    std::vector<jack_port_t*> outputs_, inputs_;
    std::vector<std::string> systemPorts_;  // for telling what came and went

    RenderCallback callback_;
    std::atomic<bool> running_{false};
    std::atomic<uint32_t> liveOutputs_{0}, liveInputs_{0};
    std::array<jack_port_t*, kMaxChannels> outputHandles_{}, inputHandles_{};
};
