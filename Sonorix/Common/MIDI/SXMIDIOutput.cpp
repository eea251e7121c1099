// The hub's sending side: destinations, outputs and sending.
#include "SXMIDI.h"

#include "SXLog.h"

namespace {
// A failed read gives 0, the value openOutput takes to mean every destination.
MIDIUniqueID uniqueIDOf(MIDIObjectRef object) {
    int32_t value = 0;
    return MIDIObjectGetIntegerProperty(object, kMIDIPropertyUniqueID, &value) == noErr ? value : 0;
}

std::string nameOf(MIDIObjectRef object) {
    std::string name;
    return MIDIObjectGetStringProperty(object, kMIDIPropertyName, &name) == noErr ? name : std::string();
}

constexpr std::size_t kLargestPacketList = 65536;
constexpr std::size_t kListOverhead = 14;  // packet count, and one packet's time stamp and length

// A packet list holding one packet, in a buffer sized for it. Empty when the bytes do not fit.
std::vector<uint32_t> onePacketList(const std::vector<uint8_t>& data, MIDITimeStamp time) {
    // A three-byte message needs 3 + 14 = 17 bytes, rounded up to five 32-bit words; the word type
    // also gives the list four-byte alignment.
    std::size_t size = data.size() + kListOverhead;
    std::vector<uint32_t> buffer((size + 3) / 4, 0);
    auto* list = reinterpret_cast<MIDIPacketList*>(buffer.data());
    MIDIPacket* packet = MIDIPacketListInit(list);
    // The exact size is passed rather than the rounded one, and a refused packet comes back as an
    // empty buffer, which the senders test for.
    if (!MIDIPacketListAdd(list, size, packet, time, data.size(), data.data())) return {};
    return buffer;
}
}  // namespace

// Entries follow the system's destination index, the same order as destinationNames, so the two
// lists can be matched by position.
std::vector<MIDIUniqueID> SXMIDI::destinationUIDs() const {
    std::vector<MIDIUniqueID> ids;
    for (ItemCount i = 0, n = MIDIGetNumberOfDestinations(); i < n; ++i)
        ids.push_back(uniqueIDOf(MIDIGetDestination(i)));
    return ids;
}

std::vector<std::string> SXMIDI::destinationNames() const {
    std::vector<std::string> names;
    for (ItemCount i = 0, n = MIDIGetNumberOfDestinations(); i < n; ++i)
        names.push_back(nameOf(MIDIGetDestination(i)));
    return names;
}

std::string SXMIDI::destinationName(MIDIUniqueID uid) const {
    auto ids = destinationUIDs();
    auto names = destinationNames();
    // The lists come from two separate passes, and destinations may come or go in between, so both
    // sizes bound the loop.
    for (std::size_t i = 0; i < ids.size() && i < names.size(); ++i)
        if (ids[i] == uid) return names[i];
    return "Unknown";
}

MIDIUniqueID SXMIDI::uidForDestinationAtIndex(std::size_t index) const {
    // An index past the end also yields 0, which is why openOutputAtIndex checks the index before
    // it calls openOutput.
    if (index >= MIDIGetNumberOfDestinations()) return 0;
    return uniqueIDOf(MIDIGetDestination(index));
}

void SXMIDI::openOutput(MIDIUniqueID uid) {
    // The port is created on first use and shared by all endpoints; if that fails, no endpoint is
    // added.
    if (outputPort() == 0) {
        MIDIPortRef port = 0;
        if (MIDIOutputPortCreate(client(), outputPortName(), &port) != noErr) {
            SXLogTo(SXSettings::midi(), OSLogType::error, "Unable to create MIDIOutputPort");
            return;
        }
        // The lock covers only the assignment, not the system call that made the port.
        std::lock_guard lock(mutex_);
        outputPort_ = port;
    }
    auto ids = destinationUIDs();
    ItemCount count = MIDIGetNumberOfDestinations();
    for (std::size_t i = 0; i < ids.size() && i < count; ++i) {
        // With uid 0 the loop runs to the end and adds each destination; otherwise it stops at the
        // match. An unknown uid adds nothing, though the port stays open.
        if (uid == 0) {
            std::lock_guard lock(mutex_);
            // The map is keyed by unique ID, so opening a destination again replaces its entry
            // instead of sending to it twice.
            endpoints_[ids[i]] = MIDIGetDestination(i);
        } else if (ids[i] == uid) {
            std::lock_guard lock(mutex_);
            endpoints_[uid] = MIDIGetDestination(i);
            return;
        }
    }
}

void SXMIDI::openOutput() { openOutput(MIDIUniqueID{0}); }

// The first destination with this name wins; when none matches, all destinations are opened.
void SXMIDI::openOutput(const std::string& name) {
    auto names = destinationNames();
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return openOutput(uidForDestinationAtIndex(i));
    openOutput(MIDIUniqueID{0});
}

// Unlike the lookup by name, an index out of range opens nothing.
void SXMIDI::openOutputAtIndex(std::size_t index) {
    if (index < destinationNames().size()) openOutput(uidForDestinationAtIndex(index));
}

void SXMIDI::closeOutput(MIDIUniqueID uid) {
    // The name serves only the log lines. A destination that has already vanished shows as
    // "Unknown", yet its entry can still be removed because the map goes by uid.
    std::string name = destinationName(uid);
    SXLogTo(SXSettings::midi(), OSLogType::info, "Closing MIDI Output '" + name + "'");
    MIDIPortRef port = 0;
    {
        std::lock_guard lock(mutex_);
        // A uid that was not open ends here and leaves the port alone.
        if (!endpoints_.erase(uid)) return;
    }
    SXLogTo(SXSettings::midi(), OSLogType::info, "Disconnected " + name + " and removed it from endpoints");
    {
        std::lock_guard lock(mutex_);
        // The port goes only with the last endpoint. It is set to 0 under the lock before
        // disposal, so the next openOutput creates a fresh one.
        if (!endpoints_.empty()) return;
        port = outputPort_;
        outputPort_ = 0;
    }
    OSStatus status = MIDIPortDispose(port);
    if (status == noErr)
        SXLogTo(SXSettings::midi(), OSLogType::info, "Disposed MIDI Output port");
    else
        SXLogTo(SXSettings::midi(), OSLogType::error, "Error disposing  MIDI Output port: " + std::to_string(status));
}

// An unmatched name closes nothing; there is no fallback to all destinations as in openOutput.
void SXMIDI::closeOutput(const std::string& name) {
    auto names = destinationNames();
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return closeOutput(uidForDestinationAtIndex(i));
}

void SXMIDI::closeOutputAtIndex(std::size_t index) {
    if (index < destinationNames().size()) closeOutput(uidForDestinationAtIndex(index));
}

// Forgets the endpoints but keeps the output port, which a later openOutput uses again.
void SXMIDI::clearEndpoints() {
    std::lock_guard lock(mutex_);
    endpoints_.clear();
}

// Each send is on its own: a failing endpoint is logged and the rest still get the list.
void SXMIDI::sendPacketList(const MIDIPacketList* list) {
    MIDIPortRef port = outputPort();
    for (const auto& [uid, endpoint] : endpoints()) {
        OSStatus status = MIDISend(port, endpoint, list);
        if (status != noErr)
            SXLogTo(SXSettings::midi(), OSLogType::error, "error sending midi: " + std::to_string(status));
    }
    // The virtual output is a source, so the list is passed on with MIDIReceived as if it had come
    // from there; this happens even when no endpoint is open.
    if (MIDIEndpointRef source = virtualOutput(); source != 0) MIDIReceived(source, list);
}

void SXMIDI::sendMessage(const std::vector<uint8_t>& data, MIDITimeStamp offset) {
    // The 14 bytes of overhead count towards the limit, so the longest message to pass this check
    // has 65536 - 14 = 65522 bytes.
    if (data.size() + kListOverhead > kLargestPacketList) {
        SXLogTo(SXSettings::midi(), OSLogType::error,
                "error sending midi : data array is too large, requires a buffer larger than 65536");
        return;
    }
    auto buffer = onePacketList(data, offset);
    if (buffer.empty()) {
        SXLogTo(SXSettings::midi(), OSLogType::error, "error sending midi: Failed to add packet to packet list.");
        return;
    }
    sendPacketList(reinterpret_cast<const MIDIPacketList*>(buffer.data()));
}

void SXMIDI::sendMessageWithTime(const std::vector<uint8_t>& data, MIDITimeStamp time) {
    // The buffer is sized from the message, so nothing is written past it; a message too long for one
    // packet is not sent.
    auto buffer = onePacketList(data, time);
    if (buffer.empty()) {
        SXLogTo(SXSettings::midi(), OSLogType::error, "error sending midi: Failed to add packet to packet list.");
        return;
    }
    sendPacketList(reinterpret_cast<const MIDIPacketList*>(buffer.data()));
}

void SXMIDI::sendEvent(const SXMIDIEvent& event) { sendMessage(event.bytes(), 0); }

// The channel is added to the status byte and must be 0 to 15: channel 2 gives 0x92, while 16
// would give 0xA0, a key pressure message.
void SXMIDI::sendNoteOnMessage(uint8_t noteNumber, uint8_t velocity, uint8_t channel) {
    sendMessage({static_cast<uint8_t>(0x90 + channel), noteNumber, velocity}, 0);
}

void SXMIDI::sendNoteOffMessage(uint8_t noteNumber, uint8_t velocity, uint8_t channel) {
    sendMessage({static_cast<uint8_t>(0x80 + channel), noteNumber, velocity}, 0);
}

void SXMIDI::sendControllerMessage(uint8_t control, uint8_t value, uint8_t channel) {
    sendMessage({static_cast<uint8_t>(0xB0 + channel), control, value}, 0);
}

// Splits a 14-bit value into two seven-bit bytes, low part first: 8192 becomes 0 and 64, which
// SXMIDIInstrument joins back to 8192. Bits above the fourteenth are dropped.
void SXMIDI::sendPitchBendMessage(uint16_t value, uint8_t channel) {
    sendMessage({static_cast<uint8_t>(0xE0 + channel), static_cast<uint8_t>(value & 0x7F),
                 static_cast<uint8_t>((value >> 7) & 0x7F)},
                0);
}

// Differs from the untimed form only in stamping the packet with the caller's time instead of 0.
void SXMIDI::sendNoteOnMessageWithTime(uint8_t noteNumber, uint8_t velocity, uint8_t channel, MIDITimeStamp time) {
    sendMessageWithTime({static_cast<uint8_t>(0x90 + channel), noteNumber, velocity}, time);
}

void SXMIDI::sendNoteOffMessageWithTime(uint8_t noteNumber, uint8_t velocity, uint8_t channel, MIDITimeStamp time) {
    sendMessageWithTime({static_cast<uint8_t>(0x80 + channel), noteNumber, velocity}, time);
}
