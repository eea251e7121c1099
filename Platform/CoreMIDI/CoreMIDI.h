#pragma once

// The MIDI services by their platform names, over the process's MIDI server (MIDIServer).
#include "MIDINetworkSession.h"
#include "MIDINotification.h"
#include "MIDIPacketList.h"
#include "MIDIServer.h"
#include "MIDITypes.h"

#include <string>

OSStatus MIDIClientCreateWithBlock(const std::string& name, MIDIClientRef* outClient, MIDINotifyBlock notifyBlock);
OSStatus MIDIClientDispose(MIDIClientRef client);

OSStatus MIDIInputPortCreateWithBlock(MIDIClientRef client, const std::string& portName, MIDIPortRef* outPort,
                                      MIDIReadBlock readBlock);
OSStatus MIDIOutputPortCreate(MIDIClientRef client, const std::string& portName, MIDIPortRef* outPort);
OSStatus MIDIPortConnectSource(MIDIPortRef port, MIDIEndpointRef source, void* connRefCon);
OSStatus MIDIPortDisconnectSource(MIDIPortRef port, MIDIEndpointRef source);
OSStatus MIDIPortDispose(MIDIPortRef port);

OSStatus MIDIDestinationCreateWithBlock(MIDIClientRef client, const std::string& name, MIDIEndpointRef* outDest,
                                        MIDIReadBlock readBlock);
OSStatus MIDISourceCreate(MIDIClientRef client, const std::string& name, MIDIEndpointRef* outSource);
OSStatus MIDIEndpointDispose(MIDIEndpointRef endpoint);

// Private endpoints are not listed.
ItemCount MIDIGetNumberOfSources();
MIDIEndpointRef MIDIGetSource(ItemCount index);  // 0 when out of range
ItemCount MIDIGetNumberOfDestinations();
MIDIEndpointRef MIDIGetDestination(ItemCount index);

OSStatus MIDIObjectGetStringProperty(MIDIObjectRef object, const std::string& propertyID, std::string* outString);
OSStatus MIDIObjectSetStringProperty(MIDIObjectRef object, const std::string& propertyID, const std::string& value);
OSStatus MIDIObjectGetIntegerProperty(MIDIObjectRef object, const std::string& propertyID, int32_t* outValue);
OSStatus MIDIObjectSetIntegerProperty(MIDIObjectRef object, const std::string& propertyID, int32_t value);

// Refused (kMIDIWrongEndpointType) when the endpoint is a source; kMIDIInvalidPort without an output port.
OSStatus MIDISend(MIDIPortRef port, MIDIEndpointRef destination, const MIDIPacketList* packetList);
// Distributes a list from one of the process's virtual sources to whoever listens to it.
OSStatus MIDIReceived(MIDIEndpointRef source, const MIDIPacketList* packetList);
