/*
 * Offers the MIDI services as free functions that forward to the one shared MIDIServer. No state
 * is kept here: objects are named by the refs the server hands out, and its status codes are
 * returned unchanged. A program makes a client first, then ports and virtual endpoints under it,
 * and uses those refs to connect, send and receive. Callback blocks are moved into the server.
 */
#include "CoreMIDI.h"

namespace {
// Looked up on each call, so no reference to the server is stored in this layer.
MIDIServer& server() { return MIDIServer::shared(); }
}

OSStatus MIDIClientCreateWithBlock(const std::string& name, MIDIClientRef* outClient, MIDINotifyBlock notifyBlock) {
    return server().createClient(name, std::move(notifyBlock), outClient);
}
OSStatus MIDIClientDispose(MIDIClientRef client) { return server().disposeClient(client); }

OSStatus MIDIInputPortCreateWithBlock(MIDIClientRef client, const std::string& portName, MIDIPortRef* outPort,
                                      MIDIReadBlock readBlock) {
    return server().createInputPort(client, portName, std::move(readBlock), outPort);
}
OSStatus MIDIOutputPortCreate(MIDIClientRef client, const std::string& portName, MIDIPortRef* outPort) {
    return server().createOutputPort(client, portName, outPort);
}
// connRefCon is passed on untouched; it is the caller's own value for this connection.
OSStatus MIDIPortConnectSource(MIDIPortRef port, MIDIEndpointRef source, void* connRefCon) {
    return server().connectSource(port, source, connRefCon);
}
OSStatus MIDIPortDisconnectSource(MIDIPortRef port, MIDIEndpointRef source) {
    return server().disconnectSource(port, source);
}
OSStatus MIDIPortDispose(MIDIPortRef port) { return server().disposePort(port); }

OSStatus MIDIDestinationCreateWithBlock(MIDIClientRef client, const std::string& name, MIDIEndpointRef* outDest,
                                        MIDIReadBlock readBlock) {
    return server().createDestination(client, name, std::move(readBlock), outDest);
}
OSStatus MIDISourceCreate(MIDIClientRef client, const std::string& name, MIDIEndpointRef* outSource) {
    return server().createSource(client, name, outSource);
}
OSStatus MIDIEndpointDispose(MIDIEndpointRef endpoint) { return server().disposeEndpoint(endpoint); }

ItemCount MIDIGetNumberOfSources() { return server().sources().size(); }
MIDIEndpointRef MIDIGetSource(ItemCount index) {
    // A new list is fetched on each call, so an endpoint that comes or goes after the count was
    // read can shift the indices. An index past the end gives 0 instead of reading beyond the
    // list.
    auto list = server().sources();
    return index < list.size() ? list[index] : 0;
}
ItemCount MIDIGetNumberOfDestinations() { return server().destinations().size(); }
MIDIEndpointRef MIDIGetDestination(ItemCount index) {
    // Bounded like MIDIGetSource, because the count may be out of date by now.
    auto list = server().destinations();
    return index < list.size() ? list[index] : 0;
}

OSStatus MIDIObjectGetStringProperty(MIDIObjectRef object, const std::string& propertyID, std::string* outString) {
    return server().stringProperty(object, propertyID, outString);
}
OSStatus MIDIObjectSetStringProperty(MIDIObjectRef object, const std::string& propertyID, const std::string& value) {
    return server().setStringProperty(object, propertyID, value);
}
OSStatus MIDIObjectGetIntegerProperty(MIDIObjectRef object, const std::string& propertyID, int32_t* outValue) {
    return server().integerProperty(object, propertyID, outValue);
}
OSStatus MIDIObjectSetIntegerProperty(MIDIObjectRef object, const std::string& propertyID, int32_t value) {
    return server().setIntegerProperty(object, propertyID, value);
}

OSStatus MIDISend(MIDIPortRef port, MIDIEndpointRef destination, const MIDIPacketList* packetList) {
    return server().send(port, destination, packetList);
}
// No port is involved: the virtual source itself says where the list comes from.
OSStatus MIDIReceived(MIDIEndpointRef source, const MIDIPacketList* packetList) {
    return server().received(source, packetList);
}
