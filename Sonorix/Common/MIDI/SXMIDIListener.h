#pragma once

#include "MIDINotification.h"
#include "MIDITypes.h"

#include <cstdint>
#include <optional>
#include <vector>

// Receives incoming MIDI and the MIDI services' notifications. Every operation has a default, so an
// adopter overrides only what it needs (bring the other overload of receivedMIDIAftertouch in with
// `using` when overriding one). Called on the MIDI delivery thread, synchronously, in listener order.
class SXMIDIListener {
public:
    virtual ~SXMIDIListener() = default;

    virtual void receivedMIDINoteOn(uint8_t noteNumber, uint8_t velocity, uint8_t channel,
                                    std::optional<MIDIUniqueID> portID, MIDITimeStamp offset);
    virtual void receivedMIDINoteOff(uint8_t noteNumber, uint8_t velocity, uint8_t channel,
                                     std::optional<MIDIUniqueID> portID, MIDITimeStamp offset);
    virtual void receivedMIDIController(uint8_t controller, uint8_t value, uint8_t channel,
                                        std::optional<MIDIUniqueID> portID, MIDITimeStamp offset);
    // Polyphonic key pressure.
    virtual void receivedMIDIAftertouch(uint8_t noteNumber, uint8_t pressure, uint8_t channel,
                                        std::optional<MIDIUniqueID> portID, MIDITimeStamp offset);
    // Channel pressure.
    virtual void receivedMIDIAftertouch(uint8_t pressure, uint8_t channel, std::optional<MIDIUniqueID> portID,
                                        MIDITimeStamp offset);
    virtual void receivedMIDIPitchWheel(uint16_t pitchWheelValue, uint8_t channel, std::optional<MIDIUniqueID> portID,
                                        MIDITimeStamp offset);
    virtual void receivedMIDIProgramChange(uint8_t program, uint8_t channel, std::optional<MIDIUniqueID> portID,
                                           MIDITimeStamp offset);
    virtual void receivedMIDISystemCommand(const std::vector<uint8_t>& data, std::optional<MIDIUniqueID> portID,
                                           MIDITimeStamp offset);
    virtual void receivedMIDISetupChange();
    virtual void receivedMIDIPropertyChange(const MIDIObjectPropertyChangeNotification& propertyChangeInfo);
    virtual void receivedMIDINotification(const MIDINotification& notification);

    // Whether `other` is this same listener (removal goes by it).
    virtual bool isEqualTo(const SXMIDIListener& other) const { return this == &other; }
};
