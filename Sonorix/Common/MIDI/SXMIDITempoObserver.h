#pragma once

#include <string>

// Told of MIDI clock activity and of tempo changes by the tempo listener. Every notice has an empty default.
class SXMIDITempoObserver {
public:
    virtual ~SXMIDITempoObserver() = default;

    // Clock has started arriving: another device leads.
    virtual void midiClockLeaderMode() {}
    // Clock has stopped arriving: this side may lead again.
    virtual void midiClockLeaderEnabled() {}
    // The tempo in beats per minute and its text with two decimals.
    virtual void receivedTempo(double /*bpm*/, const std::string& /*label*/) {}

    virtual bool isEqualTo(const SXMIDITempoObserver& other) const { return this == &other; }
};
