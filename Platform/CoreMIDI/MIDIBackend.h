#pragma once

#include "MIDIPacketList.h"

#include <string>

// Something that joins the in-process MIDI server to other processes' MIDI: it adds and removes their
// sources and destinations (MIDIServer::addExternalEndpoint / removeExternalEndpoint), hands their
// incoming packets to the server (MIDIServer::receiveFromExternalSource, from a non-real-time thread:
// a backend with a real-time side copies into its own ring first) and carries what the process sends out.
// The test backend is one; a JACK MIDI backend is meant to be another, sharing the process's JACK client.
class MIDIBackend {
public:
    virtual ~MIDIBackend() = default;

    // A packet list sent with MIDISend to one of this backend's destinations. Called on the sending
    // thread; the list is only valid during the call.
    virtual OSStatus send(MIDIEndpointRef destination, const MIDIPacketList* list) = 0;

    // A virtual endpoint of this process, as peers may see it: a backend publishes the non-private ones
    // (a JACK backend gives each its own port) and withdraws them when disposed or made private.
    struct VirtualEndpoint {
        MIDIEndpointRef ref = 0;
        bool isSource = false;
        std::string name;
        MIDIUniqueID uniqueID = 0;
        bool isPrivate = false;
    };
    virtual void virtualEndpointChanged(const VirtualEndpoint& endpoint) { (void)endpoint; }
    virtual void virtualEndpointDisposed(MIDIEndpointRef endpoint) { (void)endpoint; }

    // Whether some input port of the process is connected to `source`, one of this backend's sources.
    // Called when the first port connects and when the last one lets go (not when the backend removes
    // the source itself), so that a backend may carry a source's input only while someone listens.
    virtual void sourceListened(MIDIEndpointRef source, bool listened) {
        (void)source;
        (void)listened;
    }

    // MIDIReceived on a virtual source of this process: the peers listening to it get the list.
    virtual void virtualSourceReceived(MIDIEndpointRef source, const MIDIPacketList* list) {
        (void)source;
        (void)list;
    }

    // The server is being destroyed (the process is ending). Once this returns, no thread of the backend
    // calls the server again; nothing is announced to the server's clients.
    virtual void serverClosing() {}
};
