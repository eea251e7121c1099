#pragma once

#include "MIDIBackend.h"
#include "MIDIServer.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// Test hooks on the MIDI server, acting as the other processes: their sources and destinations, the
// packets they send, and what the process sends them.
class MIDITestBackend : public MIDIBackend {
public:
    // Makes a backend and adds it to the shared server; uninstall() removes it and its endpoints.
    static std::shared_ptr<MIDITestBackend> install();
    void uninstall();

    MIDIEndpointRef addSource(const std::string& name, std::optional<MIDIUniqueID> uniqueID = std::nullopt);
    MIDIEndpointRef addDestination(const std::string& name, std::optional<MIDIUniqueID> uniqueID = std::nullopt);
    void remove(MIDIEndpointRef endpoint);

    // An outside source emits one packet list.
    OSStatus inject(MIDIEndpointRef source, const std::vector<MIDIPacketData>& packets);
    // An outside source emits `bytes` cut before each index of `cuts`: one packet per piece, all in one
    // list, or each piece in a list of its own.
    OSStatus injectSplit(MIDIEndpointRef source, const std::vector<Byte>& bytes, const std::vector<std::size_t>& cuts,
                         MIDITimeStamp timeStamp, bool listPerPiece = false);
    // A peer sends one packet list to one of the process's virtual destinations.
    OSStatus sendTo(MIDIEndpointRef virtualDestination, const std::vector<MIDIPacketData>& packets);

    // What the process sent to an outside destination, and what its virtual sources emitted, in order.
    std::vector<MIDIPacketData> sent(MIDIEndpointRef destination) const;
    std::vector<MIDIPacketData> emitted(MIDIEndpointRef virtualSource) const;
    void clearCaptured();

    // The process's endpoints as the last notices described them (disposed ones removed).
    std::vector<VirtualEndpoint> virtualEndpoints() const;

    // Deliveries at once on the posting thread (true) or on the delivery thread (false, the default).
    static void setDeliversSynchronously(bool synchronous);
    static void waitUntilDelivered();

    OSStatus send(MIDIEndpointRef destination, const MIDIPacketList* list) override;
    void virtualEndpointChanged(const VirtualEndpoint& endpoint) override;
    void virtualEndpointDisposed(MIDIEndpointRef endpoint) override;
    void virtualSourceReceived(MIDIEndpointRef source, const MIDIPacketList* list) override;

private:
    mutable std::mutex mutex_;
    std::map<MIDIEndpointRef, std::vector<MIDIPacketData>> sent_;
    std::map<MIDIEndpointRef, std::vector<MIDIPacketData>> emitted_;
    std::map<MIDIEndpointRef, VirtualEndpoint> virtualEndpoints_;
    std::weak_ptr<MIDITestBackend> self_;
};
