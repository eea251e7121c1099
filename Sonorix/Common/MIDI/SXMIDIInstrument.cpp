/*
 * Gives an instrument node its own virtual MIDI destination and turns what arrives there into
 * handler calls. A client's packet list enters the receive block, is split into events, and each
 * channel message is decoded by receivedOnDestination into start, stop or one of the
 * controller-style handlers. Those notes go straight to start and stop, while receivedMIDINoteOn
 * and receivedMIDINoteOff also keep the list of active notes.
 */
#include "SXMIDIInstrument.h"

#include "CheckError.h"
#include "SXLog.h"
#include "SXMIDI.h"
#include "SXMIDIEvent.h"
#include "SXMIDIPacketEventIterator.h"
#include "SXMIDISysExGatherer.h"
#include "SXManager.h"

#include <algorithm>

SXMIDIInstrument::SXMIDIInstrument(std::optional<std::string> midiInputName) {
    if (midiInputName) name_ = std::move(*midiInputName);
}

void SXMIDIInstrument::publishPrivateDestination() {
    enableMIDI(SXManager::midi()->client(), name_);
    // Its own status is not looked at: a failed creation was already logged.
    MIDIObjectSetIntegerProperty(midiIn_, kMIDIPropertyPrivate, 1);
}

// The node must already be held by a shared_ptr: weak_from_this is empty inside a constructor, so
// a call from there only logs the error and returns.
void SXMIDIInstrument::enableMIDI(MIDIClientRef client, const std::string& name) {
    auto self = std::dynamic_pointer_cast<SXMIDIInstrument>(weak_from_this().lock());
    if (!self) {
        SXLogTo(SXSettings::midi(), OSLogType::error, "MIDI instrument " + name + " has no owner; no destination");
        return;
    }
    // The destination gathers SysEx on its own, so an unterminated message elsewhere never reaches it.
    auto gatherer = std::make_shared<SXMIDISysExGatherer>();
    // The block holds the node weakly: a node that its owners let go is freed, and its destination with it.
    std::weak_ptr<SXMIDIInstrument> weak = self;
    OSStatus status = MIDIDestinationCreateWithBlock(
        client, name, &midiIn_, [weak, gatherer](const MIDIPacketList* list, void*) {
            // The locked pointer keeps the node alive until the whole list has been handled.
            auto self = weak.lock();
            if (!self) return;
            forEachMIDIPacket(list, [&](const MIDIPacket& packet) {
                // The same gatherer serves each packet, so what it holds carries over between
                // packets and lists.
                SXMIDIPacketEventIterator events(packet, *gatherer);
                while (auto event = events.next()) self->receivedOnDestination(*event);
            });
        });
    CheckError(status);
    // Kept apart from midiIn_, which setMidiIn can replace, so the destructor does not dispose of
    // an endpoint that was merely assigned.
    if (status == noErr) ownDestination_ = midiIn_;
}

SXMIDIInstrument::~SXMIDIInstrument() {
    if (ownDestination_) MIDIEndpointDispose(ownDestination_);
}

void SXMIDIInstrument::receivedOnDestination(const SXMIDIEvent& event) {
    const std::vector<uint8_t>& bytes = event.bytes();
    // Only channel messages pass; data bytes without a status and system messages (0xF0 and up)
    // are dropped.
    if (bytes.empty() || bytes[0] < 0x80 || bytes[0] >= 0xF0) return;
    const uint8_t kind = bytes[0] >> 4;
    const uint8_t channel = bytes[0] & 0x0F;
    // Program change and channel pressure carry one data byte, the others two: 0xC3 gives kind
    // 0xC, channel 3 and needs 2 bytes.
    const std::size_t needed = (kind == 0xC || kind == 0xD) ? 2 : 3;
    if (bytes.size() < needed) return;
    const uint8_t data1 = bytes[1];
    const uint8_t data2 = needed == 3 ? bytes[2] : 0;
    switch (kind) {
    case 0x8: stop(data1, channel, 0); break;
    case 0x9:
        // By MIDI convention a note-on with velocity 0 is a note-off.
        if (data2 != 0) start(data1, data2, channel, 0);
        else stop(data1, channel, 0);
        break;
    case 0xA: receivedMIDIAftertouch(data1, data2, channel, std::nullopt, 0); break;
    case 0xB: receivedMIDIController(data1, data2, channel, std::nullopt, 0); break;
    case 0xC: receivedMIDIProgramChange(data1, channel, MIDITimeStamp(0)); break;
    case 0xD: receivedMIDIAftertouch(data1, channel, std::nullopt, 0); break;
    // The low seven bits come first: data bytes 0 and 64 give 0 + 64 * 128 = 8192, the centre
    // position.
    case 0xE: receivedMIDIPitchWheel(uint16_t(data1 + data2 * 128), channel, std::nullopt, 0); break;
    default: break;
    }
}

void SXMIDIInstrument::receivedMIDINoteOn(uint8_t noteNumber, uint8_t velocity, uint8_t channel, MIDITimeStamp) {
    // Recorded before start runs, so an override of start already finds the note in the list; a
    // repeated note adds a second record.
    mpeActiveNotes_.push_back({noteNumber, channel});
    if (velocity != 0) start(noteNumber, velocity, channel, 0);
    else stop(noteNumber, channel, 0);
}

void SXMIDIInstrument::receivedMIDINoteOff(uint8_t noteNumber, uint8_t, uint8_t channel, std::optional<MIDIUniqueID>,
                                           MIDITimeStamp) {
    stop(noteNumber, channel, 0);
    std::erase(mpeActiveNotes_, MPENote{noteNumber, channel});
}

void SXMIDIInstrument::start(uint8_t noteNumber, uint8_t velocity, uint8_t channel, MIDITimeStamp) {
    play(noteNumber, velocity, channel, 0.0);
}
