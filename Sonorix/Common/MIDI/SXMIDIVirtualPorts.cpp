// The hub's own virtual destination and source, which other programs see like hardware ports.
#include "SXMIDI.h"

#include "CheckError.h"
#include "SXLog.h"
#include "SXMIDIPacketEventIterator.h"

// Both ports share the name given; without one, each create call falls back to clientName.
void SXMIDI::createVirtualPorts(std::optional<MIDIUniqueID>, std::optional<std::string> name) {
    SXLogTo(SXSettings::midi(), OSLogType::info, "Creating virtual input and output ports");
    // Both old endpoints are disposed before either new one is made. The create calls dispose
    // again on their own, which does nothing when the port is already gone.
    destroyVirtualPorts();
    createVirtualInputPort(2000000, name);
    createVirtualOutputPort(2000001, name);
}

void SXMIDI::createVirtualInputPort(MIDIUniqueID uniqueID, std::optional<std::string> name) {
    destroyVirtualInputPort();
    std::string endpointName = name.value_or(clientName);
    // The block below outlives this call. A strong pointer in it would keep the hub alive for as
    // long as the endpoint holds the block, so it locks the weak one per call and drops the
    // packets once the hub is gone.
    std::weak_ptr<SXMIDI> weak = weak_from_this();
    // One gatherer serves every packet of this port, so what it holds carries over from one packet
    // to the next; making the port again starts with a fresh one.
    auto gatherer = std::make_shared<SXMIDISysExGatherer>();
    MIDIEndpointRef endpoint = 0;
    // No transformers and no filter here: every event the packet yields is dispatched.
    OSStatus status = MIDIDestinationCreateWithBlock(
        client(), endpointName, &endpoint, [weak, uniqueID, gatherer](const MIDIPacketList* list, void*) {
            auto hub = weak.lock();
            if (!hub) return;
            forEachMIDIPacket(list, [&](const MIDIPacket& packet) {
                SXMIDIPacketEventIterator events(packet, *gatherer);
                while (auto event = events.next()) hub->handleMIDIMessage(*event, uniqueID);
            });
        });
    {
        // The lock covers only the store, not the system call above. The endpoint starts at 0, so
        // a failed creation that leaves it untouched is recorded as no port.
        std::lock_guard lock(mutex_);
        virtualInput_ = endpoint;
    }
    if (status == noErr) {
        MIDIObjectSetIntegerProperty(endpoint, kMIDIPropertyUniqueID, uniqueID);
        return;
    }
    SXLogTo(SXSettings::midi(), OSLogType::error,
            "Error " + std::to_string(status) + " Creating Virtual Input Port: " + endpointName + " -- " +
                std::to_string(endpoint));
    CheckError(status);
}

// Works like the input port, but a source takes no read block: data leaves through it and does not
// arrive.
void SXMIDI::createVirtualOutputPort(MIDIUniqueID uniqueID, std::optional<std::string> name) {
    destroyVirtualOutputPort();
    std::string endpointName = name.value_or(clientName);
    MIDIEndpointRef endpoint = 0;
    OSStatus status = MIDISourceCreate(client(), endpointName, &endpoint);
    {
        std::lock_guard lock(mutex_);
        virtualOutput_ = endpoint;
    }
    if (status == noErr) {
        MIDIObjectSetIntegerProperty(endpoint, kMIDIPropertyUniqueID, uniqueID);
        return;
    }
    SXLogTo(SXSettings::midi(), OSLogType::error,
            "Error " + std::to_string(status) + " Creating Virtual Output Port: " + endpointName + " -- " +
                std::to_string(endpoint));
    CheckError(status);
}

// Returns true only if a port existed and was disposed. The field is cleared after the disposal
// succeeds, so a failed one keeps the reference and a later call can try again.
bool SXMIDI::destroyVirtualInputPort() {
    MIDIEndpointRef endpoint = virtualInput();
    if (endpoint == 0) return false;
    if (MIDIEndpointDispose(endpoint) != noErr) return false;
    std::lock_guard lock(mutex_);
    virtualInput_ = 0;
    return true;
}

// Keeps the same order as the input port: read the endpoint, dispose of it without holding the
// lock here, then clear the field.
bool SXMIDI::destroyVirtualOutputPort() {
    MIDIEndpointRef endpoint = virtualOutput();
    if (endpoint == 0) return false;
    if (MIDIEndpointDispose(endpoint) != noErr) return false;
    std::lock_guard lock(mutex_);
    virtualOutput_ = 0;
    return true;
}

// The results are ignored on purpose of order: a missing input port does not keep the output port
// from being disposed.
void SXMIDI::destroyVirtualPorts() {
    destroyVirtualInputPort();
    destroyVirtualOutputPort();
}
