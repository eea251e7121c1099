#pragma once

#include "CoreAudioTypes.h"

#include <cstdint>
#include <string>

// The scalar types of the MIDI services: every object (client, port, endpoint) is a 32-bit reference,
// 0 meaning none; a unique ID is a signed 32-bit number; time stamps are host time in nanoseconds.

using ItemCount = unsigned long;
using ByteCount = unsigned long;
using Byte = uint8_t;

using MIDIObjectRef = uint32_t;
using MIDIClientRef = MIDIObjectRef;
using MIDIPortRef = MIDIObjectRef;
using MIDIEndpointRef = MIDIObjectRef;
using MIDIUniqueID = int32_t;
using MIDITimeStamp = uint64_t;

enum MIDIObjectType : int32_t {
    kMIDIObjectType_Other = -1,
    kMIDIObjectType_Device = 0,
    kMIDIObjectType_Entity = 1,
    kMIDIObjectType_Source = 2,
    kMIDIObjectType_Destination = 3,
    kMIDIObjectType_Client = 100,   // stand-in's own kinds, never external
    kMIDIObjectType_InputPort = 101,
    kMIDIObjectType_OutputPort = 102,
};

// Status codes of the MIDI services.
enum : OSStatus {
    kMIDIInvalidClient = -10830,
    kMIDIInvalidPort = -10831,
    kMIDIWrongEndpointType = -10832,
    kMIDINoConnection = -10833,
    kMIDIUnknownEndpoint = -10834,
    kMIDIUnknownProperty = -10835,
    kMIDIWrongPropertyType = -10836,
    kMIDINoCurrentSetup = -10837,
    kMIDIMessageSendErr = -10838,
    kMIDIServerStartErr = -10839,
    kMIDISetupFormatErr = -10840,
    kMIDIWrongThread = -10841,
    kMIDIObjectNotFound = -10842,
    kMIDIIDNotUnique = -10843,
    kMIDINotPermitted = -10844,
};

// Property names.
inline const std::string kMIDIPropertyName = "name";
inline const std::string kMIDIPropertyDisplayName = "displayName";
inline const std::string kMIDIPropertyModel = "model";
inline const std::string kMIDIPropertyManufacturer = "manufacturer";
inline const std::string kMIDIPropertyImage = "image";
inline const std::string kMIDIPropertyDriverOwner = "driverOwner";
inline const std::string kMIDIPropertyUniqueID = "uniqueID";
inline const std::string kMIDIPropertyPrivate = "private";
