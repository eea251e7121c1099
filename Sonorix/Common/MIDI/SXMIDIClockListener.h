#pragma once

#include "SXMIDIBeatObserver.h"
#include "SXMIDISystemRealTimeListener.h"
#include "SXMIDISystemRealTimeObserver.h"
#include "SXMIDITempoObserver.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class SXMIDITempoListener;

// Counts incoming MIDI clock into musical positions while the outside leader plays: clock bytes
// (quanta, 24 per quarter note), quarter notes 1 to 4 of the bar, and sixteenths (6 clock bytes each,
// the song-position beats). Its tempo listener calls midiClockBeat() for every clock byte; it follows the
// real-time listener's start, stop and continue. Beat observers are held weakly, in order.
class SXMIDIClockListener : public SXMIDIBeatObserver,
                            public SXMIDITempoObserver,
                            public SXMIDISystemRealTimeObserver,
                            public std::enable_shared_from_this<SXMIDIClockListener> {
public:
    // Adds itself to the real-time listener's observers and to the tempo listener's tempo observers.
    static std::shared_ptr<SXMIDIClockListener> make(std::shared_ptr<SXMIDISystemRealTimeListener> srtListener,
                                                     uint8_t quantumsPerQuarterNote,
                                                     const std::shared_ptr<SXMIDITempoListener>& tempoListener);
    ~SXMIDIClockListener() override;
    SXMIDIClockListener(const SXMIDIClockListener&) = delete;
    SXMIDIClockListener& operator=(const SXMIDIClockListener&) = delete;

    uint8_t quantumsPerQuarterNote() const { return quantumsPerQuarterNote_; }

    // Position within the quarter note, 1 … quantumsPerQuarterNote (0: the next byte begins one).
    virtual uint8_t quarterNoteQuantumCounter() const { return quarterNoteQuantumCounter_; }
    virtual void setQuarterNoteQuantumCounter(uint8_t value) { quarterNoteQuantumCounter_ = value; }
    // Clock bytes seen since the listener was made.
    virtual uint64_t quantumCounter() const { return quantumCounter_; }
    virtual void setQuantumCounter(uint64_t value) { quantumCounter_ = value; }
    // Sixteenths since the last start.
    virtual uint64_t sppMIDIBeatCounter() const { return sppMIDIBeatCounter_; }
    virtual void setSppMIDIBeatCounter(uint64_t value) { sppMIDIBeatCounter_ = value; }
    // Position within the sixteenth, 1 … 6.
    virtual uint8_t sppMIDIBeatQuantumCounter() const { return sppMIDIBeatQuantumCounter_; }
    virtual void setSppMIDIBeatQuantumCounter(uint8_t value) { sppMIDIBeatQuantumCounter_ = value; }
    // Quarter note within the bar, 1 … 4 (0 before the first).
    virtual uint8_t fourCount() const { return fourCount_; }
    virtual void setFourCount(uint8_t value) { fourCount_ = value; }

    const std::shared_ptr<SXMIDISystemRealTimeListener>& srtListener() const { return srtListener_; }
    std::shared_ptr<SXMIDITempoListener> tempoListener() const { return tempoListener_.lock(); }

    // The counting step for one clock byte with its time stamp.
    virtual void midiClockBeat(uint64_t time);

    void addObserver(const std::shared_ptr<SXMIDIBeatObserver>& observer);
    // Removes every entry that is `observer`, and entries whose observer is gone.
    void removeObserver(const SXMIDIBeatObserver& observer);
    void removeAllObservers();
    std::vector<std::shared_ptr<SXMIDIBeatObserver>> observers() const;

    void midiClockFollowerMode();
    void midiClockSlaveMode() { midiClockFollowerMode(); }
    // Tempo observer: clock stopped arriving; the next clock byte begins a quarter note.
    void midiClockLeaderEnabled() override;
    void midiClockMasterEnabled() { midiClockLeaderEnabled(); }

    // Real-time observer.
    void startSRT(SXMIDISystemRealTimeListener& listener) override;
    void stopSRT(SXMIDISystemRealTimeListener& listener) override;
    void continueSRT(SXMIDISystemRealTimeListener& listener) override;
    using SXMIDIBeatObserver::stopSRT;

private:
    struct Token {};

public:
    SXMIDIClockListener(Token, std::shared_ptr<SXMIDISystemRealTimeListener> srtListener,
                        uint8_t quantumsPerQuarterNote, std::weak_ptr<SXMIDITempoListener> tempoListener);

private:
    uint8_t quantumsPerQuarterNote_;
    // Also reset from the main thread when clock stops, while clock bytes count on the MIDI thread.
    std::atomic<uint8_t> quarterNoteQuantumCounter_{0};
    uint64_t quantumCounter_ = 0;
    uint64_t sppMIDIBeatCounter_ = 0;
    uint8_t sppMIDIBeatQuantumCounter_ = 0;
    uint8_t fourCount_ = 0;
    bool sendStart_ = false;
    bool sendContinue_ = false;
    std::shared_ptr<SXMIDISystemRealTimeListener> srtListener_;
    std::weak_ptr<SXMIDITempoListener> tempoListener_;
    std::vector<std::weak_ptr<SXMIDIBeatObserver>> observers_;
};
