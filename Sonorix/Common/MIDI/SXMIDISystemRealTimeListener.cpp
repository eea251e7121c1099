/*
 * Follows the transport of an outside device from single command bytes and passes each change on.
 * A start, continue or stop byte first sets state_ and then picks the observer method to call, so
 * an observer that asks for state() already sees the new value. Other bytes leave before the loop,
 * with nothing changed.
 */
#include "SXMIDISystemRealTimeListener.h"

#include "SXLog.h"

void SXMIDISystemRealTimeListener::receivedMIDISystemCommand(const std::vector<uint8_t>& data, MIDITimeStamp) {
    if (data.empty()) return;
    void (SXMIDISystemRealTimeObserver::*tell)(SXMIDISystemRealTimeListener&) = nullptr;
    switch (data[0]) {
        case 0xFA:
            SXLogTo(SXSettings::midi(), OSLogType::info, "Incoming MMC [Start]");
            state_ = SRTState::playing;
            tell = &SXMIDISystemRealTimeObserver::startSRT;
            break;
        case 0xFB:
            SXLogTo(SXSettings::midi(), OSLogType::info, "Incoming MMC [Continue]");
            state_ = SRTState::playing;
            tell = &SXMIDISystemRealTimeObserver::continueSRT;
            break;
        case 0xFC:
            SXLogTo(SXSettings::midi(), OSLogType::info, "Incoming MMC [Stop]");
            // The first stop while playing pauses; a second one, coming when paused, goes to
            // stopped.
            state_ = state_ == SRTState::playing ? SRTState::paused : SRTState::stopped;
            tell = &SXMIDISystemRealTimeObserver::stopSRT;
            break;
        default:
            return;
    }
    // observers() hands back a copy with strong references, so an observer may remove itself
    // during the call without upsetting the loop.
    for (const auto& observer : observers()) (observer.get()->*tell)(*this);
}

void SXMIDISystemRealTimeListener::addObserver(const std::shared_ptr<SXMIDISystemRealTimeObserver>& observer) {
    observers_.push_back(observer);
}

// An observer added twice loses both entries here.
void SXMIDISystemRealTimeListener::removeObserver(const SXMIDISystemRealTimeObserver& observer) {
    std::erase_if(observers_, [&](const auto& weak) {
        auto entry = weak.lock();
        return !entry || entry->isEqualTo(observer);
    });
}

void SXMIDISystemRealTimeListener::removeAllObserver(const SXMIDISystemRealTimeObserver*) { observers_.clear(); }

std::vector<std::shared_ptr<SXMIDISystemRealTimeObserver>> SXMIDISystemRealTimeListener::observers() const {
    std::vector<std::shared_ptr<SXMIDISystemRealTimeObserver>> alive;
    alive.reserve(observers_.size());
    for (const auto& weak : observers_)
        if (auto observer = weak.lock()) alive.push_back(std::move(observer));
    return alive;
}
