/*
 * Advances the clock, quarter and sixteenth counters one step per clock byte and tells the beat
 * observers what began. make() connects the object to its two sources: midiClockBeat() brings the
 * steps, and start, stop and continue arrive as notices. Start and continue leave a pending flag
 * that the next quarter note turns into startFirstBeat(). Notices go to a list of strong
 * references taken beforehand, so an observer may be removed while they are sent.
 */
#include "SXMIDIClockListener.h"

#include "SXLog.h"
#include "SXMIDITempoListener.h"

#include <algorithm>
#include <string>

// Written where they happen, so that each line names its own function.
#define LOG_MIDI(text) SXLogTo(SXSettings::midi(), OSLogType::info, text)

// Registration waits until a shared_ptr owns the object, because addObserver() is given one and
// the constructor has none to give. Either source may be null and is then left out.
std::shared_ptr<SXMIDIClockListener> SXMIDIClockListener::make(
    std::shared_ptr<SXMIDISystemRealTimeListener> srtListener, uint8_t quantumsPerQuarterNote,
    const std::shared_ptr<SXMIDITempoListener>& tempoListener) {
    auto listener = std::make_shared<SXMIDIClockListener>(Token{}, srtListener, quantumsPerQuarterNote, tempoListener);
    if (srtListener) srtListener->addObserver(listener);
    if (tempoListener) tempoListener->addObserver(listener);
    return listener;
}

SXMIDIClockListener::SXMIDIClockListener(Token, std::shared_ptr<SXMIDISystemRealTimeListener> srtListener,
                                         uint8_t quantumsPerQuarterNote,
                                         std::weak_ptr<SXMIDITempoListener> tempoListener)
    : quantumsPerQuarterNote_(quantumsPerQuarterNote),
      srtListener_(std::move(srtListener)),
      tempoListener_(std::move(tempoListener)) {}

// Passes itself by reference, since no shared_ptr to it can be had once destruction has begun. The
// tempo listener is held weakly and may already be gone.
SXMIDIClockListener::~SXMIDIClockListener() {
    if (srtListener_) srtListener_->removeObserver(*this);
    if (auto tempoListener = tempoListener_.lock()) tempoListener->removeObserver(*this);
    observers_.clear();
}

void SXMIDIClockListener::midiClockBeat(uint64_t time) {
    setQuantumCounter(quantumCounter() + 1);
    const auto observers = this->observers();
    const bool playing = srtListener_ && srtListener_->state() == SXMIDISystemRealTimeListener::SRTState::playing;
    // While not playing, a byte raises only the total count; the musical position is reported
    // unchanged.
    if (!playing) {
        for (const auto& observer : observers)
            observer->receivedQuantum(time, fourCount(), sppMIDIBeatCounter(), quantumCounter());
        return;
    }

    const uint8_t q = static_cast<uint8_t>(quarterNoteQuantumCounter() + 1);
    setQuarterNoteQuantumCounter(q);
    if (q == 1) {
        // After a start the count is 0, so the first quarter becomes 1; after 4 it wraps to 1.
        setFourCount(fourCount() >= 4 ? 1 : static_cast<uint8_t>(fourCount() + 1));
        LOG_MIDI(std::string(std::min<uint8_t>(fourCount(), 4), ' ') + " " + std::to_string(fourCount()));
        // A continue in mid-quarter waits: with 24 per quarter and 10 counted, bytes 11 to 24 pass
        // before startFirstBeat(true) is sent.
        if (sendStart_ || sendContinue_) {
            for (const auto& observer : observers) observer->startFirstBeat(sendContinue_);
            sendStart_ = false;
            sendContinue_ = false;
        }
        for (const auto& observer : observers) observer->receivedQuarterNoteBeat(fourCount());
    } else if (q == quantumsPerQuarterNote_) {
        setQuarterNoteQuantumCounter(0);
    }

    for (const auto& observer : observers)
        observer->receivedQuantum(time, fourCount(), sppMIDIBeatCounter(), quantumCounter());

    // The sixteenth moves after the quantum notice. From zero counters, byte 1 announces sixteenth
    // 0, and byte 7 still reports its quantum with sixteenth 0 before announcing sixteenth 1.
    if (sppMIDIBeatQuantumCounter() == 6) {
        setSppMIDIBeatQuantumCounter(0);
        setSppMIDIBeatCounter(sppMIDIBeatCounter() + 1);
    }
    setSppMIDIBeatQuantumCounter(static_cast<uint8_t>(sppMIDIBeatQuantumCounter() + 1));
    if (sppMIDIBeatQuantumCounter() == 1) {
        for (const auto& observer : observers) observer->receivedBeatEvent(sppMIDIBeatCounter());
        LOG_MIDI("       " + std::to_string(sppMIDIBeatCounter() % 16 + 1));
    }
}

void SXMIDIClockListener::addObserver(const std::shared_ptr<SXMIDIBeatObserver>& observer) {
    observers_.push_back(observer);
    LOG_MIDI("[SXMIDIClockListener:addObserver] (" + std::to_string(observers_.size()) + " observers)");
}

void SXMIDIClockListener::removeObserver(const SXMIDIBeatObserver& observer) {
    std::erase_if(observers_, [&](const auto& weak) {
        auto entry = weak.lock();
        return !entry || entry->isEqualTo(observer);
    });
    LOG_MIDI("[SXMIDIClockListener:removeObserver] (" + std::to_string(observers_.size()) + " observers)");
}

void SXMIDIClockListener::removeAllObservers() { observers_.clear(); }

std::vector<std::shared_ptr<SXMIDIBeatObserver>> SXMIDIClockListener::observers() const {
    std::vector<std::shared_ptr<SXMIDIBeatObserver>> alive;
    alive.reserve(observers_.size());
    for (const auto& weak : observers_)
        if (auto observer = weak.lock()) alive.push_back(std::move(observer));
    return alive;
}

void SXMIDIClockListener::midiClockFollowerMode() {
    LOG_MIDI("MIDI Clock Follower");
    setQuarterNoteQuantumCounter(0);
}

// Only the place within the quarter is dropped: at quarter 2, the next byte counted while playing
// begins quarter 3.
void SXMIDIClockListener::midiClockLeaderEnabled() {
    LOG_MIDI("MIDI Clock Leader Enabled");
    setQuarterNoteQuantumCounter(0);
}

void SXMIDIClockListener::startSRT(SXMIDISystemRealTimeListener&) {
    LOG_MIDI("Beat: [Start]");
    setSppMIDIBeatCounter(0);
    setQuarterNoteQuantumCounter(0);
    setFourCount(0);
    sendStart_ = true;
    for (const auto& observer : observers()) observer->preparePlay(false);
}

void SXMIDIClockListener::stopSRT(SXMIDISystemRealTimeListener&) {
    LOG_MIDI("Beat: [Stop]");
    for (const auto& observer : observers()) observer->stopSRT();
}

// Keeps the counters that a start clears, so counting goes on from their present values.
void SXMIDIClockListener::continueSRT(SXMIDISystemRealTimeListener&) {
    LOG_MIDI("Beat: [Continue]");
    sendContinue_ = true;
    for (const auto& observer : observers()) observer->preparePlay(true);
}
