// The hub's receiving side: sources, inputs, read handling and dispatch to listeners.
#include "SXMIDI.h"

#include "SXLog.h"
#include "SXMIDIPacketEventIterator.h"

namespace {
// A failed property read gives 0, the same value openInput() takes to mean every source.
MIDIUniqueID uniqueIDOf(MIDIObjectRef object) {
    int32_t value = 0;
    return MIDIObjectGetIntegerProperty(object, kMIDIPropertyUniqueID, &value) == noErr ? value : 0;
}

// On failure the string is dropped, even if the call had put something in it.
std::string nameOf(MIDIObjectRef object) {
    std::string name;
    return MIDIObjectGetStringProperty(object, kMIDIPropertyName, &name) == noErr ? name : std::string();
}

// First bytes that reach listeners from an input port.
bool isUsableFirstByte(uint8_t s) {
    if (s >= 0x80 && s <= 0xEF) return true;
    // F4, F5, F9, FD and FF fall through to the default, as do data bytes below 0x80.
    switch (s) {
        case 0xF0: case 0xF1: case 0xF2: case 0xF3: case 0xF6: case 0xF7: case 0xF8: case 0xFA: case 0xFB:
        case 0xFC: case 0xFE:
            return true;
        default:
            return false;
    }
}
}  // namespace

std::vector<MIDIUniqueID> SXMIDI::inputUIDs() const {
    std::vector<MIDIUniqueID> ids;
    // Entries follow the source index, including sources whose ID could not be read, so that
    // position i here and in inputNames() speak of the same source while the set of sources is
    // unchanged.
    for (ItemCount i = 0, n = MIDIGetNumberOfSources(); i < n; ++i) ids.push_back(uniqueIDOf(MIDIGetSource(i)));
    return ids;
}

std::vector<std::string> SXMIDI::inputNames() const {
    std::vector<std::string> names;
    for (ItemCount i = 0, n = MIDIGetNumberOfSources(); i < n; ++i) names.push_back(nameOf(MIDIGetSource(i)));
    return names;
}

std::optional<std::string> SXMIDI::inputName(MIDIUniqueID uid) const {
    auto ids = inputUIDs();
    auto names = inputNames();
    // The two lists come from separate walks over the sources and may differ in length if a device
    // comes or goes between them, so both bounds are checked.
    for (std::size_t i = 0; i < ids.size() && i < names.size(); ++i)
        if (ids[i] == uid) return names[i];
    return std::nullopt;
}

MIDIUniqueID SXMIDI::uidForInputAtIndex(std::size_t index) const {
    if (index >= MIDIGetNumberOfSources()) return 0;
    return uniqueIDOf(MIDIGetSource(index));
}

void SXMIDI::openInput(MIDIUniqueID uid) {
    auto ids = inputUIDs();
    ItemCount count = MIDIGetNumberOfSources();
    if (ids.empty() || count == 0) return;
    // The read block holds the hub weakly; a shared pointer there would let an open port keep the
    // hub alive. Packets that arrive after the hub is gone are dropped.
    std::weak_ptr<SXMIDI> weak = weak_from_this();
    // The IDs and the count are asked for separately, so the index must stay within both.
    for (std::size_t i = 0; i < ids.size() && i < count; ++i) {
        MIDIEndpointRef source = MIDIGetSource(i);
        // A uid of 0 matches every source; any other value opens only sources with that ID.
        if (uid != 0 && uid != ids[i]) continue;
        // Each port gathers SysEx for its own source.
        auto gatherer = std::make_shared<SXMIDISysExGatherer>();
        MIDIPortRef port = 0;
        OSStatus status = MIDIInputPortCreateWithBlock(
            client(), inputPortName, &port, [weak, uid, gatherer](const MIDIPacketList* list, void*) {
                if (auto hub = weak.lock()) hub->receiveFromInput(list, uid, *gatherer);
            });
        if (status != noErr) {
            SXLogTo(SXSettings::general(), OSLogType::info,
                    "Error creating MIDI Input Port: " + std::to_string(status));
            port = 0;
        }
        MIDIPortConnectSource(port, source, nullptr);
        // The lock covers just the two map entries, which belong together: closeInput() skips a
        // key that is missing from either map.
        std::lock_guard lock(mutex_);
        inputPorts_[uid] = port;
        endpoints_[uid] = source;
    }
}

// The first source with this name decides, even if others share it. A name that matches nothing
// opens every source, because the fallback passes 0.
void SXMIDI::openInput(const std::string& name) {
    auto names = inputNames();
    auto ids = inputUIDs();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] != name) continue;
        openInput(i < ids.size() ? ids[i] : 0);  // the sources changed meanwhile: open them all
        return;
    }
    openInput(MIDIUniqueID{0});
}

void SXMIDI::openInputAtIndex(std::size_t index) {
    // The range check matters because uidForInputAtIndex() gives 0 past the end, and openInput(0)
    // would open every source instead of none.
    if (index < inputNames().size()) openInput(uidForInputAtIndex(index));
}

void SXMIDI::closeInput(MIDIUniqueID uid) {
    auto name = inputName(uid);
    if (!name) {
        SXLogTo(SXSettings::midi(), OSLogType::info,
                "Trying to close midi input " + std::to_string(uid) + ", but no name was found");
        return;
    }
    SXLogTo(SXSettings::midi(), OSLogType::info, "Closing MIDI Input '" + *name + "'");
    // The body erases from inputPorts_, so each key is looked up again under the lock; an entry
    // that has gone since is skipped.
    for (const auto& [key, unused] : inputPorts()) {
        if (uid != 0 && uid != key) continue;
        MIDIPortRef port = 0;
        MIDIEndpointRef endpoint = 0;
        {
            std::lock_guard lock(mutex_);
            auto p = inputPorts_.find(key);
            auto e = endpoints_.find(key);
            if (p == inputPorts_.end() || e == endpoints_.end()) continue;
            port = p->second;
            endpoint = e->second;
        }
        // Runs on the copied port and endpoint with the lock released, so the system call does not
        // hold up other users of the maps.
        OSStatus status = MIDIPortDisconnectSource(port, endpoint);
        if (status == noErr) {
            {
                std::lock_guard lock(mutex_);
                endpoints_.erase(key);
                inputPorts_.erase(key);
            }
            SXLogTo(SXSettings::midi(), OSLogType::info,
                    "Disconnected " + *name + " and removed it from endpoints and input ports");
        } else {
            SXLogTo(SXSettings::midi(), OSLogType::error, "Error disconnecting MIDI port: " + std::to_string(status));
        }
        status = MIDIPortDispose(port);
        if (status == noErr)
            SXLogTo(SXSettings::midi(), OSLogType::info, "Disposed " + *name);
        else
            SXLogTo(SXSettings::midi(), OSLogType::error, "Error displosing  MIDI port: " + std::to_string(status));
    }
}

void SXMIDI::closeInput(const std::string& name) {
    auto names = inputNames();
    auto ids = inputUIDs();
    // As when opening by name, the first source with the name is the one acted on.
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] != name) continue;
        closeInput(i < ids.size() ? ids[i] : 0);
        return;
    }
    closeInput(MIDIUniqueID{0});
}

void SXMIDI::closeInputAtIndex(std::size_t index) { closeInput(uidForInputAtIndex(index)); }

void SXMIDI::closeInput() { closeInput(MIDIUniqueID{0}); }

void SXMIDI::closeAllInputs() {
    SXLogTo(SXSettings::midi(), OSLogType::info, "Closing All Inputs");
    // Goes by the sources present now and closes them one at a time. For a nonzero ID without a
    // port entry, closeInput() disconnects nothing.
    for (auto uid : inputUIDs()) closeInput(uid);
}

// Each packet is cut into events, passed through the transformers, filtered by first byte and
// handed to the listeners before the next packet is read. The gatherer belongs to the port's block
// and outlives this call, so a SysEx message begun in one packet list can go on in a later one.
void SXMIDI::receiveFromInput(const MIDIPacketList* list, MIDIUniqueID uid, SXMIDISysExGatherer& gatherer) {
    forEachMIDIPacket(list, [&](const MIDIPacket& packet) {
        auto events = SXMIDIPacketEventIterator(packet, gatherer).all();
        // Transformers run in list order, each on the result of the one before, with all events of
        // the packet as one batch. They may return more, fewer or different events, so the order
        // of the list matters.
        for (const auto& transformer : transformers()) events = transformer->transform(events);
        for (const auto& event : events) {
            // The empty check must come first, as a transformer can return an event without bytes.
            // Length is not tested here but in handleMIDIMessage().
            if (!event.bytes().empty() && isUsableFirstByte(event.bytes()[0])) handleMIDIMessage(event, uid);
        }
    });
}

void SXMIDI::handleMIDIMessage(const SXMIDIEvent& event, MIDIUniqueID fromInput) {
    // A local copy of the list, so a listener that is added or removed during a callback changes
    // who hears the next event, not this loop.
    auto snapshot = listeners();
    if (snapshot.empty()) return;
    const auto& bytes = event.bytes();
    const std::optional<MIDIUniqueID> portID = fromInput;
    const MIDITimeStamp offset = event.offset();
    // Bytes a message of this first byte needs; a shorter event (from a transformer) is not usable.
    std::size_t needed = 1;
    uint8_t s = bytes.empty() ? 0 : bytes[0];
    // Guards the reads of bytes[1] and bytes[2] below: 0x90 needs three bytes and 0xC0 two, so a
    // lone C0 is refused. System messages need only their first byte here because they are passed
    // on whole.
    if ((s >= 0x80 && s <= 0xBF) || (s >= 0xE0 && s <= 0xEF)) needed = 3;
    else if (s >= 0xC0 && s <= 0xDF) needed = 2;
    bool usable = !bytes.empty() && bytes.size() >= needed && isUsableFirstByte(s);
    for (const auto& listener : snapshot) {
        if (!usable) {
            SXLogTo(SXSettings::midi(), OSLogType::info, "No usable status detected in handleMIDIMessage");
            continue;
        }
        // The low four bits are the channel, counted from 0: status 0x93 is a note-on for channel
        // 3. For system messages the value is not used.
        uint8_t channel = s & 0x0F;
        switch (s >> 4) {
            case 0x8: listener->receivedMIDINoteOff(bytes[1], bytes[2], channel, portID, offset); break;
            // Velocity 0 is passed on as a note-on, so a listener that tracks held notes must
            // treat it as an end itself.
            case 0x9: listener->receivedMIDINoteOn(bytes[1], bytes[2], channel, portID, offset); break;
            case 0xA: listener->receivedMIDIAftertouch(bytes[1], bytes[2], channel, portID, offset); break;
            case 0xB: listener->receivedMIDIController(bytes[1], bytes[2], channel, portID, offset); break;
            case 0xC: listener->receivedMIDIProgramChange(bytes[1], channel, portID, offset); break;
            // Pressure for the whole channel: this overload has no note number, unlike the
            // per-note message 0xA above.
            case 0xD: listener->receivedMIDIAftertouch(bytes[1], channel, portID, offset); break;
            case 0xE:
                // Two 7-bit halves, low one first: 00 40 gives 128 * 64 = 8192, the centre, and 7F
                // 7F gives 16383, the top.
                listener->receivedMIDIPitchWheel(static_cast<uint16_t>(bytes[1] + 128 * bytes[2]), channel, portID,
                                                 offset);
                break;
            // Only statuses from 0xF0 on arrive here, since unusable first bytes were turned away
            // above. The listener gets all the bytes, status included.
            default: listener->receivedMIDISystemCommand(bytes, portID, offset); break;
        }
    }
}
