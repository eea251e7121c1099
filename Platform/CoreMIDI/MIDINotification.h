#pragma once

#include "MIDITypes.h"

#include <string>

using MIDINotificationMessageID = int32_t;

enum : MIDINotificationMessageID {
    kMIDIMsgSetupChanged = 1,
    kMIDIMsgObjectAdded = 2,
    kMIDIMsgObjectRemoved = 3,
    kMIDIMsgPropertyChanged = 4,
    kMIDIMsgThruConnectionsChanged = 5,
    kMIDIMsgSerialPortOwnerChanged = 6,
    kMIDIMsgIOError = 7,
};

// A client notification. The specific kinds extend the header, so a receiver that looked at
// messageID may static_cast to the kind it names.
struct MIDINotification {
    MIDINotificationMessageID messageID = 0;
    uint32_t messageSize = 0;
};

struct MIDIObjectAddRemoveNotification : MIDINotification {
    MIDIObjectRef parent = 0;
    MIDIObjectType parentType = kMIDIObjectType_Other;
    MIDIObjectRef child = 0;
    MIDIObjectType childType = kMIDIObjectType_Other;
};

struct MIDIObjectPropertyChangeNotification : MIDINotification {
    MIDIObjectRef object = 0;
    MIDIObjectType objectType = kMIDIObjectType_Other;
    std::string propertyName;
};
