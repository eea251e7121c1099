#pragma once

// A note found in a MIDI file track: when it begins and ends (in beats), how long it lasts and its number.
class SXMIDINoteDuration {
public:
    SXMIDINoteDuration(double noteOnPosition, double noteOffPosition, int noteNum)
        : noteBeginningTime(noteOnPosition), noteEndTime(noteOffPosition),
          noteDuration(noteOffPosition - noteOnPosition), noteNum(noteNum) {}

    double noteBeginningTime;
    double noteEndTime;
    double noteDuration;
    int noteNum;
    int noteNumMap = 0;  // kept for callers
    int noteRange = 0;   // kept for callers
};
