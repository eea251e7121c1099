#pragma once

// Standard MIDI Files built byte by byte in tests: a header chunk and track chunks of events, each a delta
// time and the event's bytes as written (so running status and odd lengths can be made on purpose).

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace StandardMIDIFileBytes {

using Bytes = std::vector<uint8_t>;

inline Bytes variableLength(uint32_t value) {
    Bytes groups{uint8_t(value & 0x7F)};
    while (value >>= 7) groups.insert(groups.begin(), uint8_t((value & 0x7F) | 0x80));
    return groups;
}

struct Event {
    uint32_t delta;
    Bytes bytes;
};

inline Bytes chunk(const char* type, const Bytes& body) {
    Bytes out(type, type + 4);
    const auto n = uint32_t(body.size());
    out.insert(out.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

inline Bytes header(uint16_t format, uint16_t tracks, uint16_t division) {
    return chunk("MThd", {uint8_t(format >> 8), uint8_t(format), uint8_t(tracks >> 8), uint8_t(tracks),
                          uint8_t(division >> 8), uint8_t(division)});
}

// The events, then an end of track `endDelta` ticks after the last (none when endDelta is negative).
inline Bytes track(std::initializer_list<Event> events, int64_t endDelta = 0) {
    Bytes body;
    for (const auto& e : events) {
        auto delta = variableLength(e.delta);
        body.insert(body.end(), delta.begin(), delta.end());
        body.insert(body.end(), e.bytes.begin(), e.bytes.end());
    }
    if (endDelta >= 0) {
        auto delta = variableLength(uint32_t(endDelta));
        body.insert(body.end(), delta.begin(), delta.end());
        body.insert(body.end(), {0xFF, 0x2F, 0x00});
    }
    return chunk("MTrk", body);
}

inline Bytes file(Bytes header, std::initializer_list<Bytes> tracks) {
    for (const auto& t : tracks) header.insert(header.end(), t.begin(), t.end());
    return header;
}

inline Bytes tempo(uint32_t microsecondsPerBeat) {
    return {0xFF, 0x51, 0x03, uint8_t(microsecondsPerBeat >> 16), uint8_t(microsecondsPerBeat >> 8),
            uint8_t(microsecondsPerBeat)};
}

}  // namespace StandardMIDIFileBytes
