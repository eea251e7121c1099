// Reads random bytes as a Standard MIDI File and asks it everything: header values, chunks, tracks,
// the tempo track, every track's chunk events, MIDI events, meta events, length and name. Checks that
// nothing is read outside the bytes given and that every number that comes out is usable.
#include "OSLog.h"
#include "SXMIDIFile.h"
#include "SXSettings.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

void checkTrack(const SXMIDIFileTrack& track) {
    const auto& chunk = track.chunk();
    check(chunk.isValid() && chunk.isTrack());
    std::size_t bytes = 0;
    int64_t lastOffset = 0;
    for (const auto& event : chunk.chunkEvents()) {
        // Every event is a slice of the body: delta time and own bytes, never more than the body holds.
        check(!event.data.empty());
        bytes += event.data.size();
        check(event.timeOffset >= lastOffset);
        lastOffset = event.timeOffset;
        check(std::isfinite(event.positionInBeats()) && event.positionInBeats() >= 0);
        if (event.runningStatus) check(*event.runningStatus >= 0x80 && *event.runningStatus <= 0xEF);
        // The parser cuts a meta event exactly as the meta event record does.
        auto own = event.eventData();
        if (!event.runningStatus)
            if (auto meta = SXMIDIMetaEvent::make(own)) check(meta->data() == own);
    }
    check(bytes <= chunk.body().size());

    for (const auto& event : track.events()) check(!event.bytes().empty());
    for (const auto& event : track.channelEvents()) check(event.bytes()[0] >= 0x80 && event.bytes()[0] <= 0xEF);
    for (const auto& meta : track.metaEvents()) {
        check(meta.positionInBeats && std::isfinite(*meta.positionInBeats));
        meta.description();
    }
    check(std::isfinite(track.length()));
    track.name();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        SXSettings::setEnableLogging(false);
        OSLogStore::shared().setEchoToStderr(false);
        return true;
    }();
    (void)quiet;

    SXMIDIFile file("fuzz.mid", std::span<const uint8_t>(data, size));
    std::size_t read = 0;
    for (const auto& chunk : file.chunks()) {
        const auto& raw = std::visit([](const auto& c) -> const std::vector<uint8_t>& { return c.rawData(); }, chunk);
        check(raw.size() >= 8);
        read += raw.size();
    }
    check(read <= size);

    file.format();
    file.numberOfTracks();
    file.timeDivision();
    file.timeFormat();
    if (auto fps = file.framesPerSecond()) check(*fps >= -127 && *fps <= 128);
    file.ticksPerBeat();
    file.ticksPerFrame();
    check(file.trackChunks().size() <= file.chunks().size());
    for (const auto& track : file.tracks()) checkTrack(track);
    if (auto tempoTrack = file.tempoTrack()) {
        checkTrack(tempoTrack->track());
        const float tempo = tempoTrack->tempo();
        check(std::isfinite(tempo) && tempo > 0);
    }
    return 0;
}
