#include "MIDIFileTrackChunk.h"

#include "MIDIVariableLengthQuantity.h"
#include "SXLog.h"
#include "SXMIDIMetaEventType.h"

#include <algorithm>
#include <string>

namespace {

// The bytes a meta event (0xFF, type, length, data) at the front of `rest` occupies, as the meta event
// record cuts it: its declared length, or what is left when that runs past the end.
std::optional<std::size_t> metaEventSize(std::span<const uint8_t> rest) {
    if (rest.size() < 3 || rest[0] != 0xFF || !SXMIDIMetaEventType::make(rest[1])) return std::nullopt;
    auto [n, length] = MIDIVariableLengthQuantity::read(rest.subspan(2));
    return std::min<uint64_t>(rest.size(), 2 + static_cast<uint64_t>(n) + length);
}

// Likewise for a system-exclusive event (0xF0, length, bytes).
std::optional<std::size_t> sysExSize(std::span<const uint8_t> rest) {
    if (rest.size() < 3 || rest[0] != 0xF0) return std::nullopt;
    auto [n, length] = MIDIVariableLengthQuantity::read(rest.subspan(1));
    return std::min<uint64_t>(rest.size(), 1 + static_cast<uint64_t>(n) + length);
}

// Status byte and data bytes of a channel message.
std::size_t channelMessageLength(uint8_t status) { return status >= 0xC0 && status <= 0xDF ? 2 : 3; }

}  // namespace

std::optional<MIDIFileTrackChunk> MIDIFileTrackChunk::make(std::span<const uint8_t> data) {
    auto bytes = cut(data, MIDIFileChunkType::track);
    if (!bytes) return std::nullopt;
    return MIDIFileTrackChunk(std::move(*bytes));
}

std::vector<SXMIDIFileChunkEvent> MIDIFileTrackChunk::chunkEvents() const {
    const auto body = this->body();
    std::vector<SXMIDIFileChunkEvent> events;
    std::size_t p = 0;
    uint8_t runningStatus = 0;  // none: a status byte is never 0
    int64_t ticks = 0;

    // Every step moves p on by at least one byte, so the parse ends after at most body.size() steps.
    while (p < body.size()) {
        const auto [deltaLength, delta] = MIDIVariableLengthQuantity::read(body.subspan(p));
        const auto deltaBytes = body.subspan(p, static_cast<std::size_t>(deltaLength));
        p += deltaBytes.size();
        if (p >= body.size()) break;  // a delta time with no event after it

        const auto rest = body.subspan(p);
        const uint8_t b = rest[0];
        std::size_t taken;   // bytes of the event kept
        std::size_t skipped; // bytes the read position moves on
        std::optional<uint8_t> eventRunningStatus;
        if (auto size = metaEventSize(rest)) {
            taken = skipped = *size;
            runningStatus = 0;
        } else if (auto size = sysExSize(rest)) {
            taken = skipped = *size;
            runningStatus = 0;
        } else if (b >= 0x80 && b <= 0xEF) {
            skipped = channelMessageLength(b);
            taken = std::min(skipped, rest.size());
            runningStatus = b;
        } else if (runningStatus != 0) {
            skipped = channelMessageLength(runningStatus) - 1;
            taken = std::min(skipped, rest.size());
            eventRunningStatus = runningStatus;
        } else {
            SXLogTo(SXSettings::midi(), OSLogType::info,
                    "error parsing midi file - byte is " + std::to_string(b) + ", processed " + std::to_string(p) +
                        " of " + std::to_string(body.size()));
            break;
        }

        SXMIDIFileChunkEvent event;
        event.data.reserve(deltaBytes.size() + taken);
        event.data.assign(deltaBytes.begin(), deltaBytes.end());
        event.data.insert(event.data.end(), rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(taken));
        event.timeFormat = timeFormat_;
        event.timeDivision = timeDivision_;
        event.runningStatus = eventRunningStatus;
        event.timeOffset = ticks;
        events.push_back(std::move(event));

        ticks += delta;
        p += skipped;
    }
    return events;
}
