#pragma once

#include <jack/jack.h>

#include <array>
#include <atomic>
#include <string>
#include <vector>

// The ports a JACK client let go of, kept registered until the client closes.
//
// libjack walks a client's own list of ports on its notification thread, without a lock, each time the server
// recomputes latencies, which it does after any change of the graph by any client. Unregistering a port takes it
// out of that list on the caller's thread: when the walk is passing it just then, the process crashes. So a port
// let go is disconnected and kept here under a spare name, silent; the next port asked for with its type and
// direction is this one, renamed; and the spares leave the server with their client.
//
// `take` and `keep` are called under the client's server call lock; `silence` on the process thread only.
class JackSparePorts {
public:
    // A spare of the type and flags, renamed to `shortName`, or else a new port. Null when JACK refuses.
    jack_port_t* take(jack_client_t* client, const std::string& shortName, const char* type, unsigned long flags);
    // Keeps a port its owner no longer reads or writes.
    void keep(jack_client_t* client, jack_port_t* port);
    // Process thread, before anyone writes this cycle: a spare output would otherwise play its last buffer again
    // each cycle to whoever connects to it.
    void silence(jack_nframes_t frames) noexcept;
    // The client closed: its ports are gone. Not while its process thread runs.
    void forget();

private:
    static constexpr std::size_t kSilencedSlots = 64;

    std::string spareName(jack_client_t* client) const;
    void stopSilencing(jack_port_t* port);

    std::vector<jack_port_t*> spares_;
    // The spare outputs the process thread clears: a slot is written before the process thread can see it, and
    // emptied before the port is handed out again.
    std::array<std::atomic<jack_port_t*>, kSilencedSlots> silenced_{};
};
