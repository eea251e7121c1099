#pragma once

#include "MIDIEvent.h"

// A note of a sequencer pattern: its note-on and its note-off (the same note number and velocity), on the
// first MIDI channel. The note-off's beat may lie before the note-on's when the note ends in the next pass.
struct MIDINote {
    MIDIEvent noteOn;
    MIDIEvent noteOff;
};
