/*
 * Cuts one packet into events, one for each call of next(), with consumed_ marking where reading
 * goes on. While the gatherer is receiving, bytes go to it first, so a SysEx message begun in an
 * earlier packet is taken up before anything else is read. Otherwise the status byte decides how
 * many bytes belong to the message. The iterator holds references to the packet and the gatherer,
 * so both must outlive it.
 */
#include "SXMIDIPacketEventIterator.h"

#include "SXMIDISysExGatherer.h"

std::optional<SXMIDIEvent> SXMIDIPacketEventIterator::next() {
    const std::size_t length = packet_.length;
    const uint8_t* bytes = MIDIPacketBytes(&packet_);
    const MIDITimeStamp timeStamp = packet_.timeStamp;
    while (consumed_ < length) {
        if (gatherer_.isReceiving()) {
            auto step = gatherer_.feed(bytes, length, consumed_);
            consumed_ = step.next;
            switch (step.kind) {
                case SXMIDISysExGatherer::Step::complete:
                    startedHere_ = false;
                    return SXMIDIEvent::fromBytes(step.message, timeStamp, false);
                // startedHere_ is left alone here, since the SysEx message around this byte is
                // still open.
                case SXMIDISysExGatherer::Step::realTime:
                    return SXMIDIEvent::fromBytes(step.message, timeStamp, false);
                case SXMIDISysExGatherer::Step::needsMore:
                    if (startedHere_) {  // a message begun here and not ended: an event without bytes
                        startedHere_ = false;
                        SXMIDIEvent empty;
                        empty.setOffset(timeStamp);
                        return empty;
                    }
                    return std::nullopt;
                // After an interruption consumed_ stands on the status byte itself, so the next
                // turn of the loop reads it as an ordinary message.
                case SXMIDISysExGatherer::Step::interrupted:
                case SXMIDISysExGatherer::Step::tooLong:
                    startedHere_ = false;
                    continue;
            }
        }
        const uint8_t s = bytes[consumed_];
        auto message = [&](std::size_t count) -> std::optional<SXMIDIEvent> {
            // With a length of 12, a three-byte message at index 10 would run to 13, so none of it
            // is read.
            if (consumed_ + count > length) {  // cut off by the packet's end: dropped
                consumed_ = length;
                return std::nullopt;
            }
            std::vector<uint8_t> data(bytes + consumed_, bytes + consumed_ + count);
            consumed_ += count;
            // The packet's time stamp goes with every message: a player acts on a note at its time.
            return SXMIDIEvent::fromBytes(data, timeStamp, false);
        };
        if ((s >= 0x80 && s <= 0xBF) || (s >= 0xE0 && s <= 0xEF)) return message(3);
        if (s >= 0xC0 && s <= 0xDF) return message(2);
        if (s == 0xF1 || s == 0xF3) return message(2);
        if (s == 0xF2) return message(3);
        if (s == 0xF0) {
            gatherer_.start({0xF0});
            ++consumed_;
            startedHere_ = true;
            continue;
        }
        if (s == 0xF6 || s == 0xF7 || s == 0xF8 || (s >= 0xFA && s != 0xFD)) {
            ++consumed_;
            SXMIDIEvent event;
            if (s != 0xF7) event.setData({s});
            event.setOffset(timeStamp);
            return event;
        }
        consumed_ = length;  // a data byte or an undefined status: the packet ends here
    }
    return std::nullopt;
}

// A cut-off message or unfinished SysEx gives nullopt with consumed_ already at the packet's
// length, so stopping there leaves no bytes behind.
std::vector<SXMIDIEvent> SXMIDIPacketEventIterator::all() {
    std::vector<SXMIDIEvent> events;
    while (auto event = next()) events.push_back(std::move(*event));
    return events;
}
