#pragma once

#include "CoreMIDI.h"
#include "SXMIDIListener.h"
#include "SXPolyphonicNode.h"

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class SXMIDIEvent;

// The base of instrument nodes that other MIDI software can play directly: each one owns a virtual
// destination of its own on the hub's client, named after it and kept private (not listed to other
// clients). What arrives there becomes calls of the overridable handlers below; the base only routes,
// `start` plays through the tuning table and every other handler does nothing.
//
// Make instruments with make<Instrument>(...): the destination's receive block reaches the node through
// a weak reference, so it is created once the node has its shared owner; the destination goes when the
// node does.
//
// The node also answers the hub's listener calls whose signatures match its handlers (note off,
// controller, both aftertouch kinds, pitch wheel); its own note-on and program-change handlers take no
// port, so the hub's note-on and program change keep the listener's defaults.
class SXMIDIInstrument : public SXPolyphonicNode, public SXMIDIListener {
public:
    struct MPENote {
        uint8_t note = 0;
        uint8_t channel = 0;
        bool operator==(const MPENote&) const = default;
    };

    // Sets the fields; the destination comes with make(). No name keeps "Sonorix MIDI Instrument".
    explicit SXMIDIInstrument(std::optional<std::string> midiInputName = std::nullopt);
    ~SXMIDIInstrument() override;

    // Makes the instrument, then creates its destination on SXManager::midi()'s client under its name and
    // marks the destination private.
    template <std::derived_from<SXMIDIInstrument> Instrument = SXMIDIInstrument, typename... Args>
    static std::shared_ptr<Instrument> make(Args&&... args) {
        auto instrument = std::make_shared<Instrument>(std::forward<Args>(args)...);
        instrument->publishPrivateDestination();
        return instrument;
    }

    MIDIEndpointRef midiIn() const { return midiIn_; }
    void setMidiIn(MIDIEndpointRef endpoint) { midiIn_ = endpoint; }
    // Renaming does not rename the destination.
    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    // Notes reported on by the note handlers, oldest first; touched by one thread at a time.
    const std::vector<MPENote>& mpeActiveNotes() const { return mpeActiveNotes_; }
    void setMpeActiveNotes(std::vector<MPENote> notes) { mpeActiveNotes_ = std::move(notes); }

    // Creates a further virtual destination on `client` (each call overwrites midiIn) whose packets reach
    // the handlers; a failing status is logged. Needs the node's shared owner.
    virtual void enableMIDI(MIDIClientRef client, const std::string& name);

    using SXMIDIListener::receivedMIDINoteOn;
    using SXMIDIListener::receivedMIDIProgramChange;
    using SXPolyphonicNode::play;
    using SXPolyphonicNode::stop;

    // Records (note, channel), then starts the note, or stops it at velocity 0; the offset passed on is 0.
    virtual void receivedMIDINoteOn(uint8_t noteNumber, uint8_t velocity, uint8_t channel, MIDITimeStamp offset);
    // Stops the note (offset 0) and forgets every (note, channel) record of it.
    void receivedMIDINoteOff(uint8_t noteNumber, uint8_t velocity, uint8_t channel,
                             std::optional<MIDIUniqueID> portID, MIDITimeStamp offset) override;
    // These do nothing here; a subclass gives them their sound.
    void receivedMIDIController(uint8_t /*controller*/, uint8_t /*value*/, uint8_t /*channel*/,
                                std::optional<MIDIUniqueID> /*portID*/, MIDITimeStamp /*offset*/) override {}
    void receivedMIDIAftertouch(uint8_t /*noteNumber*/, uint8_t /*pressure*/, uint8_t /*channel*/,
                                std::optional<MIDIUniqueID> /*portID*/, MIDITimeStamp /*offset*/) override {}
    void receivedMIDIAftertouch(uint8_t /*pressure*/, uint8_t /*channel*/, std::optional<MIDIUniqueID> /*portID*/,
                                MIDITimeStamp /*offset*/) override {}
    void receivedMIDIPitchWheel(uint16_t /*pitchWheelValue*/, uint8_t /*channel*/,
                                std::optional<MIDIUniqueID> /*portID*/, MIDITimeStamp /*offset*/) override {}
    // Plays the note through the polyphonic node's tuning-table path; the offset is not used.
    virtual void start(uint8_t noteNumber, uint8_t velocity, uint8_t channel, MIDITimeStamp offset);
    // Nothing here.
    virtual void stop(uint8_t /*noteNumber*/, uint8_t /*channel*/, MIDITimeStamp /*offset*/) {}
    virtual void receivedMIDIProgramChange(uint8_t /*program*/, uint8_t /*channel*/, MIDITimeStamp /*offset*/) {}

private:
    void publishPrivateDestination();
    void receivedOnDestination(const SXMIDIEvent& event);

    MIDIEndpointRef midiIn_ = 0;
    MIDIEndpointRef ownDestination_ = 0;  // the destination enableMIDI made, disposed of with the node
    std::string name_ = "Sonorix MIDI Instrument";
    std::vector<MPENote> mpeActiveNotes_;
};
