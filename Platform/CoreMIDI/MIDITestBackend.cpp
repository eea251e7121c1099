/*
 * Lets tests play the part of other processes toward the shared MIDI server. Outgoing calls such
 * as inject and sendTo pass straight into the server, while the overrides at the end of the file
 * are how a server reports back: they record packets and endpoint descriptions in maps keyed by
 * endpoint, which the getters hand out as copies. One mutex guards these maps, since notices and
 * test reads may come from different threads. A backend has to come from install() for uninstall()
 * to work.
 */
#include "MIDITestBackend.h"

#include <algorithm>

std::shared_ptr<MIDITestBackend> MIDITestBackend::install() {
    auto backend = std::make_shared<MIDITestBackend>();
    // Kept weak so that the backend does not own itself; uninstall() needs it because the server
    // takes and removes backends as shared pointers.
    backend->self_ = backend;
    MIDIServer::shared().addBackend(backend);
    return backend;
}

void MIDITestBackend::uninstall() {
    if (auto self = self_.lock()) MIDIServer::shared().removeBackend(self);
}

MIDIEndpointRef MIDITestBackend::addSource(const std::string& name, std::optional<MIDIUniqueID> uniqueID) {
    return MIDIServer::shared().addExternalEndpoint(this, true, name, uniqueID);
}

MIDIEndpointRef MIDITestBackend::addDestination(const std::string& name, std::optional<MIDIUniqueID> uniqueID) {
    return MIDIServer::shared().addExternalEndpoint(this, false, name, uniqueID);
}

void MIDITestBackend::remove(MIDIEndpointRef endpoint) { MIDIServer::shared().removeExternalEndpoint(endpoint); }

OSStatus MIDITestBackend::inject(MIDIEndpointRef source, const std::vector<MIDIPacketData>& packets) {
    MIDIPacketListBuffer buffer(packets);
    return MIDIServer::shared().receiveFromExternalSource(source, buffer.list());
}

OSStatus MIDITestBackend::injectSplit(MIDIEndpointRef source, const std::vector<Byte>& bytes,
                                      const std::vector<std::size_t>& cuts, MIDITimeStamp timeStamp,
                                      bool listPerPiece) {
    std::vector<MIDIPacketData> pieces;
    std::size_t start = 0;
    auto sorted = cuts;
    std::sort(sorted.begin(), sorted.end());
    // The length is the last cut, so the tail becomes a piece too: 5 bytes with cuts {3, 1} give
    // bytes 0, 1-2 and 3-4.
    sorted.push_back(bytes.size());
    for (auto cut : sorted) {
        // Cuts past the end count as the end. A cut at 0, a repeated one or one at the end makes
        // an empty piece.
        cut = std::min(cut, bytes.size());
        if (cut < start) continue;
        pieces.push_back({timeStamp, std::vector<Byte>(bytes.begin() + start, bytes.begin() + cut)});
        start = cut;
    }
    if (!listPerPiece) return inject(source, pieces);
    // Stops at the first list the server refuses; the pieces before it have already been handed
    // over.
    for (const auto& piece : pieces)
        if (auto status = inject(source, {piece}); status != noErr) return status;
    return noErr;
}

OSStatus MIDITestBackend::sendTo(MIDIEndpointRef virtualDestination, const std::vector<MIDIPacketData>& packets) {
    MIDIPacketListBuffer buffer(packets);
    return MIDIServer::shared().sendToVirtualDestination(virtualDestination, buffer.list());
}

std::vector<MIDIPacketData> MIDITestBackend::sent(MIDIEndpointRef destination) const {
    std::lock_guard lock(mutex_);
    auto it = sent_.find(destination);
    // Looks up without inserting, so an endpoint with nothing captured gives an empty result and
    // no map entry.
    return it == sent_.end() ? std::vector<MIDIPacketData>{} : it->second;
}

std::vector<MIDIPacketData> MIDITestBackend::emitted(MIDIEndpointRef virtualSource) const {
    std::lock_guard lock(mutex_);
    auto it = emitted_.find(virtualSource);
    return it == emitted_.end() ? std::vector<MIDIPacketData>{} : it->second;
}

void MIDITestBackend::clearCaptured() {
    std::lock_guard lock(mutex_);
    // Endpoint descriptions stay, as they are current state and not captured traffic.
    sent_.clear();
    emitted_.clear();
}

std::vector<MIDIBackend::VirtualEndpoint> MIDITestBackend::virtualEndpoints() const {
    std::lock_guard lock(mutex_);
    std::vector<VirtualEndpoint> result;
    for (const auto& [ref, endpoint] : virtualEndpoints_) result.push_back(endpoint);
    return result;
}

void MIDITestBackend::setDeliversSynchronously(bool synchronous) {
    MIDIServer::shared().delivery().setSynchronous(synchronous);
}

void MIDITestBackend::waitUntilDelivered() { MIDIServer::shared().delivery().waitUntilIdle(); }

OSStatus MIDITestBackend::send(MIDIEndpointRef destination, const MIDIPacketList* list) {
    // Copied before locking, to hold the mutex only for the append. Packets of successive lists
    // run together, so list boundaries are not kept.
    auto packets = MIDIPacketListBuffer::copyOf(list).packets();
    std::lock_guard lock(mutex_);
    auto& captured = sent_[destination];
    captured.insert(captured.end(), packets.begin(), packets.end());
    return noErr;
}

void MIDITestBackend::virtualEndpointChanged(const VirtualEndpoint& endpoint) {
    std::lock_guard lock(mutex_);
    // Replaces the whole description, so a first notice and a later change are handled alike.
    virtualEndpoints_[endpoint.ref] = endpoint;
}

void MIDITestBackend::virtualEndpointDisposed(MIDIEndpointRef endpoint) {
    std::lock_guard lock(mutex_);
    virtualEndpoints_.erase(endpoint);
}

void MIDITestBackend::virtualSourceReceived(MIDIEndpointRef source, const MIDIPacketList* list) {
    auto packets = MIDIPacketListBuffer::copyOf(list).packets();
    std::lock_guard lock(mutex_);
    auto& captured = emitted_[source];
    captured.insert(captured.end(), packets.begin(), packets.end());
}
