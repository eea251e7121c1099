/*
 * Lists a track's events as independent copies and presents them as raw data, program changes or
 * log lines. The reading goes through getRawEventData, which walks the platform track once per
 * call and can filter by type. The other methods work on its result, so nothing here holds an
 * iterator or a platform record after the walk.
 */
#include "MusicTrackWalk.h"
#include "SXLog.h"
#include "SXMusicTrack.h"

#include <cstddef>

namespace {

// The name of the channel-message kind of a status byte's high nibble.
const char* statusKind(UInt8 status) {
    // The low nibble is the channel and is shifted away: 0x93 gives 9, noteOn. 0xC has no case
    // because debug() handles program changes before asking for a kind.
    switch (status >> 4) {
        case 0x8: return "noteOff";
        case 0x9: return "noteOn";
        case 0xA: return "polyphonicAftertouch";
        case 0xB: return "controllerChange";
        case 0xD: return "channelAftertouch";
        case 0xE: return "pitchWheel";
        default: return "";
    }
}

}  // namespace

// No value means there is no platform track; a track without matching events, or one on which no
// iterator can be made, gives an empty list.
std::optional<std::vector<AppleMIDIEvent>> SXMusicTrack::getRawEventData(std::optional<MusicEventType> type) const {
    if (!internalMusicTrack_) {
        SXLog("debug failed - track doesn't exist");
        return std::nullopt;
    }
    std::vector<AppleMIDIEvent> events;
    MusicTrackWalk::walk(internalMusicTrack_, [&](const MusicTrackWalk::Event& event) {
        if ((!type || event.type == *type) && event.data) {
            const auto* bytes = static_cast<const UInt8*>(event.data);
            // The bytes are copied because the walker's pointer is valid only until the track
            // changes. Events reported without data are left out.
            events.push_back({event.time, event.type, std::vector<UInt8>(bytes, bytes + event.size), event.size});
        }
        return MusicTrackWalk::Step::next;
    });
    return events;
}

std::optional<std::vector<AppleMIDIEvent>> SXMusicTrack::eventData() const { return getRawEventData(std::nullopt); }

std::optional<std::vector<AppleMIDIEvent>> SXMusicTrack::noteData() const {
    return getRawEventData(kMusicEventType_MIDINoteMessage);
}

std::vector<MIDIProgramChangeEvent> SXMusicTrack::programChangeEvents() const {
    std::vector<MIDIProgramChangeEvent> changes;
    // Without a track the list is empty, so callers cannot tell that case from a track without
    // program changes except by the log line.
    for (const auto& event : eventData().value_or(std::vector<AppleMIDIEvent>{})) {
        if (event.type != kMusicEventType_MIDIChannelMessage) continue;
        const auto* message = event.record<MIDIChannelMessage>();
        // The high nibble selects program changes and the low one is the channel, counted from 0:
        // status 0xC5 with data1 10 becomes channel 5, program 10.
        if (message && (message->status & 0xF0) == 0xC0)
            changes.push_back({event.time, UInt8(message->status & 0x0F), message->data1});
    }
    return changes;
}

void SXMusicTrack::debug() const {
    for (const auto& event : eventData().value_or(std::vector<AppleMIDIEvent>{})) {
        const std::string time = SXLogText(event.time);
        switch (event.type) {
            case kMusicEventType_Meta: {
                // Asks for just the part before the data, because a meta event with little or no
                // data can be shorter than sizeof(MIDIMetaEvent) and would otherwise be passed
                // over.
                const auto* meta = event.record<MIDIMetaEvent>(offsetof(MIDIMetaEvent, data));
                if (!meta) break;
                std::string line = "MIDI Meta @ " + time + " - size: " + std::to_string(meta->dataLength) +
                                   " - type: " + std::to_string(meta->metaEventType);
                // A meta event without data has no first byte to show.
                if (meta->dataLength > 0 && event.data.size() > offsetof(MIDIMetaEvent, data))
                    line += " - data: " + std::to_string(event.data[offsetof(MIDIMetaEvent, data)]);
                SXLog(line);
                break;
            }
            case kMusicEventType_MIDINoteMessage: {
                const auto* note = event.record<MIDINoteMessage>();
                if (!note) break;
                SXLog("MIDI Note @: " + time + " - note: " + std::to_string(note->note) +
                      " - velocity: " + std::to_string(note->velocity) + " - duration: " + SXLogText(note->duration) +
                      " - channel: " + std::to_string(note->channel));
                break;
            }
            case kMusicEventType_MIDIChannelMessage: {
                const auto* message = event.record<MIDIChannelMessage>();
                // Channel messages have status bytes from 0x80 to 0xEF; others are skipped without
                // a line, as are records too short to read.
                if (!message || message->status < 0x80 || message->status >= 0xF0) break;
                if ((message->status & 0xF0) == 0xC0)
                    SXLog("MIDI Program Change @ " + time + " - program: " + std::to_string(message->data1) +
                          " - channel: " + std::to_string(message->status & 0x0F));
                else
                    SXLog("MIDI Channel Message @ " + time + " - data1: " + std::to_string(message->data1) +
                          " - data2: " + std::to_string(message->data2) + " - status: " + statusKind(message->status));
                break;
            }
            // Other event types, tempo events among them, are shown by their time alone.
            default: SXLog("MIDI Event @ " + time); break;
        }
    }
}
