#pragma once

#include "JackCycleClock.h"
#include "JackSparePorts.h"

#include <jack/jack.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore.h>
#include <string>
#include <thread>
#include <vector>

// What a JACK client hears from the server, delivered on the client's worker thread.
enum class JackClientEvent {
    portsChanged,        // a port was registered or unregistered somewhere on the server, or a client left
    serverShutDown,      // the server went away; the client is dead
    sampleRateChanged,
    bufferSizeChanged,
};

// The process's JACK client, shared by the audio device and the MIDI backend so that all of the
// process's ports live on one client. The client is activated when it opens and stays active until the
// last holder lets it go.
//
// JACK calls its notification callbacks on its own threads (shutdown even on the process thread): they
// only flag the event and wake a worker thread, which does the work and calls the listeners.
class JackClient : public std::enable_shared_from_this<JackClient> {
public:
    // Work done on JACK's process thread each cycle: no allocation, lock, logging or I/O.
    class ProcessHandler {
    public:
        virtual ~ProcessHandler() = default;
        virtual void process(jack_nframes_t frames) noexcept = 0;
    };
    using Listener = std::function<void(JackClientEvent)>;

    // The shared client of the server named by JACK_DEFAULT_SERVER (the default server when unset);
    // opened on first use, never starting a server. None when no server is reachable. After the server
    // went away, the next call closes the dead client (see close) and opens a new one.
    static std::shared_ptr<JackClient> shared();
    // The shared client as it is (alive or dead), without opening one; none when none is open.
    static std::shared_ptr<JackClient> sharedIfOpen();
    // A client of its own on the named server (empty: as `shared`). None when the server is unreachable.
    static std::shared_ptr<JackClient> open(const std::string& serverName = {}, const std::string& clientName = {});
    // Whether this process may connect to a JACK server at all (yes unless turned off). A plug-in library
    // turns it off before anything starts: inside a host, audio and MIDI come from the host only, and a
    // client of its own would add to the host's graph, double the notes and stall when the server hangs.
    // While off, shared() and open() give none.
    static void setServerConnectionsAllowed(bool allowed);
    static bool serverConnectionsAllowed();
    // For a process about to end: closes the shared client now (see close), stops watching for a server and opens
    // none after.
    static void closeShared();

    // A server that starts, or comes back. While no shared client is open (no server was there when it was first
    // asked for, or its server went away), and someone listens here, a thread of this class tries once a second to
    // open the shared client anew (never starting a server); when one opens, the listeners hear of it on that
    // thread, and the watch ends until the next server goes away. Removal returns once the listener is not running
    // and will not be called again.
    using ServerReturnListener = std::function<void(const std::shared_ptr<JackClient>& client)>;
    static constexpr double serverWatchInterval = 1.0;  // seconds
    static int addServerReturnListener(ServerReturnListener listener);
    static void removeServerReturnListener(int token);
    ~JackClient();
    JackClient(const JackClient&) = delete;
    JackClient& operator=(const JackClient&) = delete;

    // Null once the server went away.
    jack_client_t* handle() const { return alive() ? client_ : nullptr; }
    bool alive() const { return !dead_.load(); }
    const std::string& name() const { return name_; }
    const std::string& serverName() const { return serverName_; }
    double sampleRate() const { return sampleRate_.load(); }
    uint32_t bufferSize() const { return bufferSize_.load(); }

    // Handlers are called on the process thread in slot order. Removal returns once no cycle runs it.
    // Returns false when every slot is taken.
    bool addProcessHandler(ProcessHandler* handler);
    void removeProcessHandler(ProcessHandler* handler);
    // Returns once a process cycle that may have started before the call has ended.
    void waitForProcessCycleEnd() const;
    // Waits until the server has run this client's process cycles (it then has its driver and the system's ports),
    // at most `limit` seconds; false when it has not.
    bool waitUntilServerRuns(double limit) const;

    int addListener(Listener listener);
    // Once it returns the listener is not running and will not be called again.
    void removeListener(int token);

    // Leaves the server now, whoever still holds the client: its listeners are not called again, its worker
    // thread is joined, and from then on it is as one whose server went away (no handle), without a
    // serverShutDown event. Not from a listener. The destructor does the same.
    void close();

    // libjack does not keep one client's requests to the server apart (registering, unregistering, connecting and
    // renaming ports, asking for a buffer size): two made at once from two threads get each other's answers. Whoever
    // makes one holds this lock meanwhile. Never taken by the process thread.
    std::unique_lock<std::recursive_mutex> serverCallLock() const { return std::unique_lock(serverCalls_); }

    // The one way this process makes and lets go of its ports (see JackSparePorts): a port let go stays registered,
    // disconnected and silent, until the next one of its type and direction takes it or the client closes. Null when
    // JACK refuses the port or the server is gone. Not from the process thread or a listener.
    jack_port_t* registerPort(const std::string& shortName, const char* type, unsigned long flags);
    // Once its owner no longer reads or writes it on the process thread.
    void releasePort(jack_port_t* port);

    // The host times of the current cycle's frames, shared by the process handlers so that a MIDI event's time stamp
    // and the audio's render time agree to the frame. Process thread only.
    const JackCycleClock& cycleClock() const noexcept { return cycleClock_; }

    // Full names of the ports matching the flags (JackPortIsPhysical | JackPortIsInput ...), audio only.
    std::vector<std::string> ports(unsigned long flags) const;

private:
    static constexpr std::size_t kHandlerSlots = 8;
    enum : uint32_t { kPorts = 1, kShutdown = 2, kRate = 4, kBuffer = 8, kQuit = 16 };

    JackClient() = default;
    static int processCallback(jack_nframes_t frames, void* self);
    static void shutdownCallback(void* self);
    static void portRegistrationCallback(jack_port_id_t, int, void* self);
    static void clientRegistrationCallback(const char*, int registered, void* self);
    static int sampleRateCallback(jack_nframes_t, void* self);
    static int bufferSizeCallback(jack_nframes_t, void* self);
    void wake(uint32_t flags);
    void workerMain();
    void handle(uint32_t flags);  // worker thread
    void dispatch(JackClientEvent event);

    jack_client_t* client_ = nullptr;
    bool closed_ = false;  // close() ran: the handle is gone
    std::string name_, serverName_;
    std::atomic<bool> dead_{false};
    std::atomic<double> sampleRate_{0};
    std::atomic<uint32_t> bufferSize_{0};

    std::array<std::atomic<ProcessHandler*>, kHandlerSlots> handlers_{};
    JackCycleClock cycleClock_;  // process thread only
    JackSparePorts spares_;      // under serverCalls_, but for what the process thread silences
    mutable std::atomic<bool> inProcess_{false};
    std::atomic<uint64_t> cycles_{0};
    std::mutex handlersMutex_;  // serialises adding and removing, never taken by the process thread

    std::atomic<uint32_t> pending_{0};
    sem_t wakeup_;
    std::thread worker_;
    std::recursive_mutex listenersMutex_;  // held while listeners run, so that removal waits for them
    mutable std::recursive_mutex serverCalls_;
    std::map<int, Listener> listeners_;
    int nextToken_ = 1;
};
