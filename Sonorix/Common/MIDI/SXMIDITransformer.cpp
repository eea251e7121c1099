/*
 * Default transform step, which logs the call and returns a copy of the list.
 */
#include "SXMIDITransformer.h"

#include "SXLog.h"

std::vector<SXMIDIEvent> SXMIDITransformer::transform(const std::vector<SXMIDIEvent>& eventList) {
    SXLogTo(SXSettings::midi(), OSLogType::info, "MIDI Transformer called");
    return eventList;
}
