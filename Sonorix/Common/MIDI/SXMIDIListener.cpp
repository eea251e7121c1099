/*
 * Supplies the default bodies that let a listener override only part of the interface. The message
 * handlers and the setup change discard what they get, while property changes and notifications
 * each write a fixed debug line to the MIDI log.
 */
#include "SXMIDIListener.h"

#include "SXLog.h"

void SXMIDIListener::receivedMIDINoteOn(uint8_t, uint8_t, uint8_t, std::optional<MIDIUniqueID>, MIDITimeStamp) {}
void SXMIDIListener::receivedMIDINoteOff(uint8_t, uint8_t, uint8_t, std::optional<MIDIUniqueID>, MIDITimeStamp) {}
void SXMIDIListener::receivedMIDIController(uint8_t, uint8_t, uint8_t, std::optional<MIDIUniqueID>, MIDITimeStamp) {}
// The two aftertouch overloads differ in their byte arguments: three for a single key, two for a
// whole channel.
void SXMIDIListener::receivedMIDIAftertouch(uint8_t, uint8_t, uint8_t, std::optional<MIDIUniqueID>, MIDITimeStamp) {}
void SXMIDIListener::receivedMIDIAftertouch(uint8_t, uint8_t, std::optional<MIDIUniqueID>, MIDITimeStamp) {}
void SXMIDIListener::receivedMIDIPitchWheel(uint16_t, uint8_t, std::optional<MIDIUniqueID>, MIDITimeStamp) {}
void SXMIDIListener::receivedMIDIProgramChange(uint8_t, uint8_t, std::optional<MIDIUniqueID>, MIDITimeStamp) {}
void SXMIDIListener::receivedMIDISystemCommand(const std::vector<uint8_t>&, std::optional<MIDIUniqueID>,
                                               MIDITimeStamp) {}
void SXMIDIListener::receivedMIDISetupChange() {}

// Debug lines: every port another JACK client adds or removes comes through here.
void SXMIDIListener::receivedMIDIPropertyChange(const MIDIObjectPropertyChangeNotification&) {
    SXLogTo(SXSettings::midi(), OSLogType::debug, "MIDI Property Has Changed.");
}

// The notification's content is not read, so the line shows that one came, not which kind.
void SXMIDIListener::receivedMIDINotification(const MIDINotification&) {
    SXLogTo(SXSettings::midi(), OSLogType::debug, "MIDI Notification received.");
}
