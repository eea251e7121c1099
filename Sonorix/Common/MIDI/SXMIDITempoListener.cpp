/*
 * Measures tempo from the spacing of MIDI clock bytes and reports it to observers. Each 0xF8 goes
 * through the timeout to clockStep(), which stores its time, has analyze() measure it against the
 * previous one and then drives the clock listener. When the timeout fires, clockStopped() ends the
 * active stretch. Objects come from make(), since the clock listener and the timeout need a shared
 * pointer to the finished listener.
 */
#include "SXMIDITempoListener.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

// "%3.2f" without the process locale: two decimals, at least three characters.
std::string twoDecimals(double value) {
    char buffer[400];  // room for the largest finite double
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    std::string text(buffer, ec == std::errc() ? end : buffer);
    // Finite values have at least four characters, as 7.5 gives "7.50", so the padding bears on
    // the empty text of a failed conversion.
    if (text.size() < 3) text.insert(0, 3 - text.size(), ' ');
    return text;
}

}  // namespace

std::shared_ptr<SXMIDITempoListener> SXMIDITempoListener::make(double, int bpmHistoryLimit) {
    auto listener = std::make_shared<SXMIDITempoListener>(Token{}, bpmHistoryLimit);
    listener->clockListener_ = SXMIDIClockListener::make(listener->srtListener_, BEAT_TICKS, listener);
    // The listener owns the timeout, so a strong reference in its callback would keep both alive
    // for good.
    std::weak_ptr<SXMIDITempoListener> weak = listener;
    listener->clockTimeout_ = SXMIDITimeout::make(clockTimeoutInterval, true, [] {}, [weak] {
        if (auto self = weak.lock()) self->clockStopped();
    });
    for (const auto& observer : listener->tempoObservers()) observer->midiClockLeaderEnabled();
    return listener;
}

SXMIDITempoListener::SXMIDITempoListener(Token, int bpmHistoryLimit) {
    bpmAveraging_.countLimit = bpmHistoryLimit;
    if (timebaseInfo_.denom == 0) mach_timebase_info(&timebaseInfo_);
}

// Both go while the other members still exist, the timeout first.
SXMIDITempoListener::~SXMIDITempoListener() {
    clockTimeout_.reset();
    clockListener_.reset();
}

void SXMIDITempoListener::receivedMIDISystemCommand(const std::vector<uint8_t>& data, std::optional<MIDIUniqueID>,
                                                    MIDITimeStamp offset) {
    if (data.empty()) return;
    switch (data[0]) {
        case 0xFC:
            resetClockEventsLeavingNone();
            break;
        case 0xFA:
            resetClockEventsLeavingOne();
            break;
        case 0xF8:
            if (auto timeout = clockTimeout_) {
                timeout->succeed();
                timeout->perform([this, offset] { clockStep(offset); });
            }
            break;
        default:
            break;
    }
    // Reached by every non-empty command, clock bytes included; the real-time listener picks out
    // its own. The check is needed because setSrtListener() may set null.
    if (srtListener_) srtListener_->receivedMIDISystemCommand(data, offset);
}

// Observers hear of the clock once per active stretch, before the flag is set. The time must be
// stored before analyze(), which looks at the two newest entries.
void SXMIDITempoListener::clockStep(uint64_t time) {
    if (!incomingClockActive_) {
        for (const auto& observer : tempoObservers()) observer->midiClockLeaderMode();
        incomingClockActive_ = true;
    }
    if (clockEvents_.size() >= clockEventCapacity) clockEvents_.pop_front();
    clockEvents_.push_back(time);
    analyze();
    if (clockListener_) clockListener_->midiClockBeat(time);
}

// The flag keeps a timeout without running clock from telling anyone.
void SXMIDITempoListener::clockStopped() {
    if (incomingClockActive_)
        for (const auto& observer : tempoObservers()) observer->midiClockLeaderEnabled();
    incomingClockActive_ = false;
}

void SXMIDITempoListener::analyze() {
    if (clockEvents_.size() < 2) return;
    const uint64_t prev = clockEvents_[clockEvents_.size() - 2];
    const uint64_t last = clockEvents_.back();
    // The times are unsigned, so an earlier or equal stamp must be refused before the subtraction,
    // which would wrap around.
    if (prev == 0 || last <= prev) return;

    if (timebaseInfo_.denom == 0) mach_timebase_info(&timebaseInfo_);
    const uint64_t ticks = last - prev;
    // Dividing the limit tests for overflow without causing one.
    if (timebaseInfo_.numer != 0 && ticks > std::numeric_limits<uint64_t>::max() / timebaseInfo_.numer) return;
    const uint64_t product = ticks * timebaseInfo_.numer;
    const double microseconds =
        static_cast<double>(product) / (static_cast<double>(timebaseInfo_.denom) * static_cast<double>(oneThousand));
    // A broken timebase gives no interval, and no tempo either.
    if (!(microseconds > 0) || !std::isfinite(microseconds)) return;

    // With 20,000 microseconds between clocks, 50 come in a second; 50 / 24 * 60 is 125, and the
    // result 125.055.
    double bpm = 1000000.0 / microseconds / BEAT_TICKS * 60 + 0.055;
    // The newest time stays as the start of the next interval.
    resetClockEventsLeavingOne();
    bpmStats_.record(bpm, last);

    const auto t80 = static_cast<double>(bpmStats_.timeAt(0.8f));
    // Reads the regression line at the time timeAt() gives. Without a line the estimate is 0, and
    // the measured bpm stands.
    const double estimate = bpmStats_.lineFn ? bpmStats_.lineFn->slope * t80 + bpmStats_.lineFn->c : 0;
    if (estimate > 0 && std::isfinite(estimate)) bpm = estimate;

    bpmAveraging_.record(bpm);
    tempo_ = bpmAveraging_.results.avg;
    std::string label = twoDecimals(tempo_);
    // tempo_ is already updated at this point, so it can move by less than the text shows without
    // any observer being told.
    if (label == tempoString_) return;
    tempoString_ = label;
    for (const auto& observer : tempoObservers()) observer->receivedTempo(tempo_, tempoString_);
}

// The size check also keeps end() - 1 from being formed on an empty list.
void SXMIDITempoListener::resetClockEventsLeavingOne() {
    if (clockEvents_.size() > 1) clockEvents_.erase(clockEvents_.begin(), clockEvents_.end() - 1);
}

void SXMIDITempoListener::resetClockEventsLeavingHalf() {
    if (clockEvents_.size() > 1)
        clockEvents_.erase(clockEvents_.begin(),
                           clockEvents_.begin() + static_cast<std::ptrdiff_t>(clockEvents_.size() / 2));
}

void SXMIDITempoListener::resetClockEventsLeavingNone() {
    if (clockEvents_.size() > 1) clockEvents_.clear();
}

void SXMIDITempoListener::addObserver(const std::shared_ptr<SXMIDITempoObserver>& observer) {
    tempoObservers_.push_back(observer);
}

void SXMIDITempoListener::removeObserver(const SXMIDITempoObserver& observer) {
    std::erase_if(tempoObservers_, [&](const auto& weak) {
        auto entry = weak.lock();
        return !entry || entry->isEqualTo(observer);
    });
}

void SXMIDITempoListener::removeAllObserver() { tempoObservers_.clear(); }

// The strong references keep each observer alive while it is being told, even if it is removed
// meanwhile.
std::vector<std::shared_ptr<SXMIDITempoObserver>> SXMIDITempoListener::tempoObservers() const {
    std::vector<std::shared_ptr<SXMIDITempoObserver>> alive;
    alive.reserve(tempoObservers_.size());
    for (const auto& weak : tempoObservers_)
        if (auto observer = weak.lock()) alive.push_back(std::move(observer));
    return alive;
}
