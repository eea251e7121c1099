/*
 * Turns the raw events of a track chunk into MIDI events and meta events. Both conversions start
 * from chunk_.chunkEvents(); events() uses the MIDI event factory, while meta events are rebuilt
 * from their bytes and given a position. The length and name are then drawn from the meta events,
 * and nothing is kept between calls.
 */
#include "SXMIDIFileTrack.h"

namespace {

// The event's bytes as a MIDI event takes them: the running status in force, then its own bytes.
std::vector<uint8_t> messageBytes(const SXMIDIFileChunkEvent& event) {
    std::vector<uint8_t> bytes;
    // Data bytes stored under a running status mean nothing alone: 3C 40 under 0x90 becomes 90 3C
    // 40.
    if (event.runningStatus) bytes.push_back(*event.runningStatus);
    auto own = event.eventData();
    bytes.insert(bytes.end(), own.begin(), own.end());
    return bytes;
}

std::optional<SXMIDIMetaEvent> metaEvent(const SXMIDIFileChunkEvent& event) {
    auto meta = SXMIDIMetaEvent::make(messageBytes(event));
    if (meta && event.timeFormat == MIDITimeFormat::ticksPerBeat) meta->positionInBeats = event.positionInBeats();
    return meta;
}

}  // namespace

std::vector<SXMIDIEvent> SXMIDIFileTrack::events() const {
    std::vector<SXMIDIEvent> events;
    for (const auto& chunkEvent : chunk_.chunkEvents()) {
        auto event = SXMIDIEvent::make(chunkEvent);
        if (event && !event->bytes().empty()) events.push_back(std::move(*event));
    }
    return events;
}

std::vector<SXMIDIEvent> SXMIDIFileTrack::channelEvents() const {
    std::vector<SXMIDIEvent> channel;
    for (auto& event : events())
        if (event.bytes()[0] >= 0x80 && event.bytes()[0] <= 0xEF) channel.push_back(std::move(event));
    return channel;
}

std::vector<SXMIDIMetaEvent> SXMIDIFileTrack::metaEvents() const {
    std::vector<SXMIDIMetaEvent> metas;
    for (const auto& chunkEvent : chunk_.chunkEvents())
        if (auto meta = metaEvent(chunkEvent)) metas.push_back(std::move(*meta));
    return metas;
}

double SXMIDIFileTrack::length() const {
    auto metas = metaEvents();
    if (metas.empty() || !metas.back().positionInBeats) return 0;
    return *metas.back().positionInBeats;
}

std::optional<std::string> SXMIDIFileTrack::name() const {
    for (const auto& chunkEvent : chunk_.chunkEvents()) {
        uint8_t kind;
        // Under running status the event's own first byte is data, so the status itself must be
        // compared; otherwise a data byte equal to the track-name type would pass for a name.
        if (chunkEvent.runningStatus) {
            kind = *chunkEvent.runningStatus;
        } else if (auto index = chunkEvent.typeIndex()) {
            kind = chunkEvent.data[*index];
        } else {
            continue;
        }
        if (kind != SXMIDIMetaEventType::trackName) continue;
        auto meta = metaEvent(chunkEvent);
        // The first track-name event settles the answer, so a later one is not tried even when
        // this one gives no text.
        return meta ? meta->name() : std::nullopt;
    }
    return std::nullopt;
}
