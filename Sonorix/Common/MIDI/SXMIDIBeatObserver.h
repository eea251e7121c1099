#pragma once

#include <cstdint>

// Told of the musical positions that the clock listener counts from incoming MIDI clock. Every
// notice has an empty default.
class SXMIDIBeatObserver {
public:
    virtual ~SXMIDIBeatObserver() = default;

    // A start (false) or continue (true) arrived.
    virtual void preparePlay(bool /*isContinue*/) {}
    // The first quarter note after a start or continue begins; true when a continue was pending.
    virtual void startFirstBeat(bool /*isContinue*/) {}
    virtual void stopSRT() {}
    // A sixteenth (song-position beat) begins.
    virtual void receivedBeatEvent(uint64_t /*beat*/) {}
    // Every clock byte, with the quarter note of the bar (1…4), the sixteenth and the clock count.
    virtual void receivedQuantum(uint64_t /*time*/, uint8_t /*quarterNote*/, uint64_t /*beat*/, uint64_t /*quantum*/) {}
    // A quarter note (1…4) begins.
    virtual void receivedQuarterNoteBeat(uint8_t /*quarterNote*/) {}

    virtual bool isEqualTo(const SXMIDIBeatObserver& other) const { return this == &other; }
};
