#pragma once

#include "BPMHistoryAveraging.h"
#include "BPMHistoryStatistics.h"
#include "MachTime.h"
#include "SXMIDIClockListener.h"
#include "SXMIDIListener.h"
#include "SXMIDISystemRealTimeListener.h"
#include "SXMIDITempoObserver.h"
#include "SXMIDITimeout.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

// Turns incoming MIDI clock (0xF8, 24 per quarter note) into a tempo in beats per minute: each clock
// byte's time stamp is measured against the previous one, the raw tempo refined by a history of
// measurements (window statistics and a regression line over time) and a short moving average, and the
// tempo observers are told whenever the tempo's two-decimal text changes. A 1.6-second timeout notices
// when clock starts and stops arriving. Every system command is passed on to the real-time listener it
// owns, and every clock byte drives the clock listener it owns. Tempo observers are held weakly.
class SXMIDITempoListener : public SXMIDIListener, public std::enable_shared_from_this<SXMIDITempoListener> {
public:
    static constexpr int BEAT_TICKS = 24;
    static constexpr uint64_t oneThousand = 1000;
    // Clock times that cannot be measured (a stamp of 0, or not later than the one before) stay until a
    // start or stop trims them; this many at most, the oldest dropped first.
    static constexpr std::size_t clockEventCapacity = 24;
    static constexpr double clockTimeoutInterval = 1.6;

    // `smoothing` is accepted for callers' sake and not used; `bpmHistoryLimit` bounds the moving average
    // to its newest bpmHistoryLimit + 1 values.
    static std::shared_ptr<SXMIDITempoListener> make(double smoothing, int bpmHistoryLimit);
    ~SXMIDITempoListener() override;

    // Only system commands are answered; the other listener notices keep their defaults.
    void receivedMIDISystemCommand(const std::vector<uint8_t>& data, std::optional<MIDIUniqueID> portID,
                                   MIDITimeStamp offset) override;

    void addObserver(const std::shared_ptr<SXMIDITempoObserver>& observer);
    // Removes every entry that is `observer`, and entries whose observer is gone.
    void removeObserver(const SXMIDITempoObserver& observer);
    void removeAllObserver();
    std::vector<std::shared_ptr<SXMIDITempoObserver>> tempoObservers() const;

    // Measures the interval between the two newest clock times.
    void analyze();
    void resetClockEventsLeavingOne();
    void resetClockEventsLeavingHalf();
    void resetClockEventsLeavingNone();

    double tempo() const { return tempo_; }
    void setTempo(double tempo) { tempo_ = tempo; }
    const std::string& tempoString() const { return tempoString_; }
    void setTempoString(std::string text) { tempoString_ = std::move(text); }
    bool incomingClockActive() const { return incomingClockActive_; }
    void setIncomingClockActive(bool active) { incomingClockActive_ = active; }
    std::shared_ptr<SXMIDIClockListener> clockListener() const { return clockListener_; }
    void setClockListener(std::shared_ptr<SXMIDIClockListener> listener) { clockListener_ = std::move(listener); }
    std::shared_ptr<SXMIDISystemRealTimeListener> srtListener() const { return srtListener_; }
    void setSrtListener(std::shared_ptr<SXMIDISystemRealTimeListener> listener) { srtListener_ = std::move(listener); }

    const std::deque<uint64_t>& clockEvents() const { return clockEvents_; }
    const BPMHistoryStatistics& bpmStats() const { return bpmStats_; }
    const BPMHistoryAveraging& bpmAveraging() const { return bpmAveraging_; }
    std::shared_ptr<SXMIDITimeout> clockTimeout() const { return clockTimeout_; }

private:
    struct Token {};

public:
    SXMIDITempoListener(Token, int bpmHistoryLimit);

private:
    void clockStep(uint64_t time);
    void clockStopped();

    std::shared_ptr<SXMIDIClockListener> clockListener_;
    std::shared_ptr<SXMIDISystemRealTimeListener> srtListener_ = SXMIDISystemRealTimeListener::make();
    std::vector<std::weak_ptr<SXMIDITempoObserver>> tempoObservers_;
    std::string tempoString_;
    double tempo_ = 0;
    std::deque<uint64_t> clockEvents_;
    BPMHistoryStatistics bpmStats_;
    BPMHistoryAveraging bpmAveraging_;
    mach_timebase_info_data_t timebaseInfo_;
    std::shared_ptr<SXMIDITimeout> clockTimeout_;
    // Set on the MIDI thread, cleared by the timeout on the main thread.
    std::atomic<bool> incomingClockActive_{false};
};
