#pragma once

#include "JackClient.h"
#include "MIDIBackend.h"
#include "MIDIEventRing.h"
#include "MIDIMessageSplitter.h"
#include "MIDIServer.h"

#include <jack/jack.h>

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <semaphore.h>
#include <string>
#include <thread>
#include <vector>

// Joins the MIDI server to a JACK graph through the process's JACK client. Other clients' MIDI output
// ports are the server's external sources and their MIDI input ports its external destinations (our
// own ports are left out), each with a unique ID derived from its port name that stays the same while
// the process runs. Port registrations elsewhere become added/removed and setup-changed notices.
//
// Own ports: one input port per source someone listens to and per published virtual destination; one
// output port per destination sent to (one port each, so that sending to two destinations never doubles
// what either gets) and per published virtual source. A private endpoint gets none.
//
// The process callback copies incoming events into a bounded ring, read by a thread of this backend
// that hands them to the server as packet lists with host-time stamps; outgoing events are cut into
// whole messages by `send` and reach the process callback through a second ring. A full ring or port
// buffer drops the event and counts it.
class JackMIDIBackend : public MIDIBackend,
                        public JackClient::ProcessHandler,
                        public std::enable_shared_from_this<JackMIDIBackend> {
public:
    static constexpr std::size_t kInputSlots = 64;
    static constexpr std::size_t kOutputSlots = 64;
    static constexpr std::size_t kRingBytes = 1 << 16;
    // Sends stamped further ahead than this are played this far ahead (they hold up later events).
    static constexpr MIDITimeStamp kLongestScheduleAhead = 1'000'000'000;

    // Joins `server` to the graph of `client` and lists its ports. None when the client is gone or has
    // no process handler slot left.
    static std::shared_ptr<JackMIDIBackend> install(MIDIServer& server, std::shared_ptr<JackClient> client);
    // The backend installed last, while it is installed.
    static std::shared_ptr<JackMIDIBackend> current();
    // Leaves the server (its external endpoints go) and the graph (its ports go).
    void uninstall();
    ~JackMIDIBackend() override;

    const std::shared_ptr<JackClient>& jackClient() const { return client_; }
    // Full name of our own JACK port for a virtual endpoint or for a destination sent to; empty when none.
    std::string portName(MIDIEndpointRef endpoint) const;
    // Events dropped on a full ring or port buffer.
    uint64_t droppedIncoming() const;
    uint64_t droppedOutgoing() const;

    OSStatus send(MIDIEndpointRef destination, const MIDIPacketList* list) override;
    void virtualEndpointChanged(const VirtualEndpoint& endpoint) override;
    void virtualEndpointDisposed(MIDIEndpointRef endpoint) override;
    void virtualSourceReceived(MIDIEndpointRef source, const MIDIPacketList* list) override;
    void sourceListened(MIDIEndpointRef source, bool listened) override;
    void serverClosing() override;

    void process(jack_nframes_t frames) noexcept override;

    // Packet lists from the events in `ring`, consecutive events with the same tag in one list, one
    // packet per event (more when an event exceeds a packet). A zero time stamp becomes 1.
    static std::vector<std::pair<uint32_t, MIDIPacketListBuffer>> drainIntoPacketLists(MIDIEventRing& ring);
    // A unique ID for a port name: a hash, the same in every run.
    static MIDIUniqueID uniqueIDForPortName(const std::string& portName);

    JackMIDIBackend(MIDIServer& server, std::shared_ptr<JackClient> client);  // use install()

private:
    // One of our own JACK ports. The process thread reads only the atomics; the rest is guarded by mutex_.
    struct Slot {
        std::atomic<jack_port_t*> port{nullptr};
        std::atomic<uint32_t> tag{0};  // slot index | generation << 16, names the slot's events in the rings
        MIDIEndpointRef endpoint = 0;
        bool forVirtualEndpoint = false;
        std::string name;  // the endpoint's name the port was made for
        std::unique_ptr<MIDIMessageSplitter> splitter;  // outputs
    };
    template <std::size_t N>
    using Slots = std::array<Slot, N>;

    void rescan();
    // Under mutex_: the connection of our port for a source listened to, or a destination sent to, made again
    // when the other client's port lost it.
    void reconnectIfDropped(const std::string& portName, MIDIEndpointRef ref);
    void onJackEvent(JackClientEvent event);
    void inputLoop();
    void deliverIncoming();
    void forgetServer();
    // Ends the two ways of reaching the server from other threads: the client's port-change listener
    // (a rescan in progress is waited for) and the input thread. Idempotent.
    void stopServerCalls();

    // Under mutex_.
    template <std::size_t N>
    Slot* slotFor(Slots<N>& slots, MIDIEndpointRef endpoint);
    template <std::size_t N>
    Slot* openSlot(Slots<N>& slots, bool isInput, MIDIEndpointRef endpoint, bool forVirtual,
                   const std::string& endpointName, const std::string& shortName);
    void closeSlot(Slot& slot);
    std::string uniqueShortName(const std::string& wanted, bool isInput) const;
    MIDIUniqueID uniqueIDFor(const std::string& portName);
    bool pushOutgoing(Slot& slot, const MIDIPacketList* list);
    // Waits (briefly) until a connection just made carries data: the graph changes between cycles.
    void waitForConnection() const;

    MIDIServer& server_;
    std::shared_ptr<JackClient> client_;
    int listenerToken_ = 0;
    std::atomic<bool> installed_{false};

    // Recursive: a synchronous delivery (tests) may bring the server back here while a rescan holds it.
    mutable std::recursive_mutex mutex_;  // the slots' bookkeeping, the endpoint maps and the outgoing ring's producer side
    std::mutex scanMutex_;      // one rescan at a time
    Slots<kInputSlots> inputs_;
    Slots<kOutputSlots> outputs_;
    uint32_t generation_ = 0;
    struct External {
        MIDIEndpointRef ref = 0;
        bool isSource = false;
    };
    std::map<std::string, External> external_;                // by full port name
    std::map<MIDIEndpointRef, std::string> externalNames_;     // and back
    std::map<std::string, MIDIUniqueID> uniqueIDs_;            // kept for the backend's lifetime

    MIDIEventRing incoming_{kRingBytes};
    MIDIEventRing outgoing_{kRingBytes};
    std::atomic<uint64_t> droppedAtPorts_{0};
    std::atomic<uint64_t> cycles_{0};

    sem_t inputReady_;
    std::atomic<bool> stopping_{false};
    std::thread inputThread_;
};
