/*
 * Builds and edits the two lists; a removal compares beats for exact equality, so it needs the
 * very value that was added.
 */
#include "SXSequencerPattern.h"

void SXSequencerPattern::addEvent(uint8_t status, uint8_t data1, uint8_t data2, double beat) {
    events.push_back({status, data1, data2, beat});
}

void SXSequencerPattern::addNote(uint8_t noteNumber, uint8_t velocity, double beat, double duration) {
    // The note-off beat is absolute: beat 3 with duration 2 gives 5.
    notes.push_back({{0x90, noteNumber, velocity, beat}, {0x80, noteNumber, velocity, beat + duration}});
}

void SXSequencerPattern::removeEvents(double beat) {
    std::erase_if(events, [beat](const MIDIEvent& e) { return e.beat == beat; });
}

void SXSequencerPattern::removeNotes(double beat) {
    std::erase_if(notes, [beat](const MIDINote& n) { return n.noteOn.beat == beat; });
}
