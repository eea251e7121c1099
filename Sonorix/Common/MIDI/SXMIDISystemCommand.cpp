/*
 * Turns a status byte from 0xF0 up into a system message kind and gives each kind its display
 * text.
 */
#include "SXMIDISystemCommand.h"

// The undefined bytes are turned away before the cast, so the result holds a named enumerator:
// 0xF8 gives clock, while 0xF9 gives nullopt.
std::optional<SXMIDISystemCommand> SXMIDISystemCommand::make(uint8_t rawValue) {
    if (rawValue < 0xF0 || rawValue == 0xF4 || rawValue == 0xF5 || rawValue == 0xF9 || rawValue == 0xFD)
        return std::nullopt;
    return SXMIDISystemCommand(static_cast<Value>(rawValue));
}

std::string SXMIDISystemCommand::description() const {
    switch (value_) {
        case sysEx: return "SysEx Begin";
        case timeCodeQuarterFrame: return "Timecode Quater Frame";
        case songPosition: return "Song Position";
        case songSelect: return "Song Selection";
        case tuneRequest: return "Tune Request";
        case sysExEnd: return "SysEx End";
        case clock: return "Timing Clock";
        case start: return "Start";
        case continue_: return "Continue";
        case stop: return "Stop";
        case activeSensing: return "Active Sensing";
        case sysReset: return "System Reset";
    }
    return "";
}
