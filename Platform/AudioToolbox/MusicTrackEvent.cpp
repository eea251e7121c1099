/*
 * Sizes, checks and copies the records behind track events. recordSize is the base of the rest:
 * isKeepable and make both refuse what it can't size, and make copies exactly the bytes it
 * reports. isKeepable adds the checks on values, which make does not repeat, so callers run it
 * first.
 */
#include "MusicTrackEvent.h"

#include <cmath>
#include <cstddef>

std::optional<UInt32> MusicTrackEvent::recordSize(MusicEventType type, const void* record) {
    if (!record) return std::nullopt;
    switch (type) {
        case kMusicEventType_ExtendedTempo: return UInt32(sizeof(ExtendedTempoEvent));
        case kMusicEventType_MIDINoteMessage: return UInt32(sizeof(MIDINoteMessage));
        case kMusicEventType_MIDIChannelMessage: return UInt32(sizeof(MIDIChannelMessage));
        case kMusicEventType_Meta: {
            const UInt32 length = static_cast<const MIDIMetaEvent*>(record)->dataLength;
            // The offset of data leaves out the declared array and any padding at the end, which
            // sizeof would count.
            constexpr UInt32 header = offsetof(MIDIMetaEvent, data);
            // Otherwise the sum could wrap to a small number and make would cut the record short.
            if (length > UINT32_MAX - header) return std::nullopt;
            return header + length;
        }
        case kMusicEventType_MIDIRawData: {
            const UInt32 length = static_cast<const MIDIRawData*>(record)->length;
            constexpr UInt32 header = offsetof(MIDIRawData, data);
            if (length > UINT32_MAX - header) return std::nullopt;
            return header + length;
        }
        default: return std::nullopt;
    }
}

bool MusicTrackEvent::isKeepable(MusicEventType type, const void* record) {
    // Rules out null and unknown types before the casts below.
    if (!recordSize(type, record)) return false;
    if (type == kMusicEventType_MIDINoteMessage) {
        const Float32 duration = static_cast<const MIDINoteMessage*>(record)->duration;
        return std::isfinite(duration) && duration >= 0;
    }
    if (type == kMusicEventType_ExtendedTempo) {
        const Float64 bpm = static_cast<const ExtendedTempoEvent*>(record)->bpm;
        return std::isfinite(bpm) && bpm > 0;
    }
    return true;
}

bool MusicTrackEvent::isTime(MusicTimeStamp time) { return std::isfinite(time) && time >= 0; }

std::optional<MusicTrackEvent> MusicTrackEvent::make(MusicTimeStamp time, MusicEventType type, const void* record) {
    auto size = recordSize(type, record);
    if (!size) return std::nullopt;
    const auto* bytes = static_cast<const UInt8*>(record);
    return MusicTrackEvent{time, type, std::vector<UInt8>(bytes, bytes + *size)};
}

MusicTimeStamp MusicTrackEvent::endTime() const {
    // The size check keeps as() from reading past a short record. A note at beat 2 lasting 1.5
    // ends at 3.5.
    if (type != kMusicEventType_MIDINoteMessage || data.size() < sizeof(MIDINoteMessage)) return time;
    const Float32 duration = as<MIDINoteMessage>().duration;
    return duration > 0 ? time + MusicTimeStamp(duration) : time;
}
