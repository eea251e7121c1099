#pragma once

#include "MIDIEvent.h"
#include "MIDINote.h"

#include <vector>

// What a sequencer plays: plain events and notes, each in the order they were added. The control thread
// edits its own copy and hands the render thread snapshots that never change (SXSequencerPatternExchange).
struct SXSequencerPattern {
    std::vector<MIDIEvent> events;
    std::vector<MIDINote> notes;

    void addEvent(uint8_t status, uint8_t data1, uint8_t data2, double beat);
    void addNote(uint8_t noteNumber, uint8_t velocity, double beat, double duration);
    // Every event (note: note-on) at exactly that beat; the others keep their order.
    void removeEvents(double beat);
    void removeNotes(double beat);
};
