#pragma once

#include "MIDIEvent.h"

// A note of a sequencer pattern: its note-on and its note-off (the same note number and velocity), on the
// first MIDI channel. The note-off's beat may lie past the pattern's end (the note ends in a later pass) or
// before the note-on's (it ends where that beat falls in the next pass).
struct MIDINote {
    MIDIEvent noteOn;
    MIDIEvent noteOff;
};
