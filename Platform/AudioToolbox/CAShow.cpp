/*
 * Prints a music sequence as readable text: the track count, then the tempo track, then the other
 * tracks in order, with one indented line per event. CAShow goes through CAShowFile with stderr as
 * the file. CAShowFile looks the object up in the shared MusicSequenceStore, showTrack lays out a
 * track, and describe words an event by its type.
 */
#include "CAShow.h"

#include "MusicSequenceStore.h"
#include "MusicSequenceTypes.h"

#include <cinttypes>
#include <cstddef>
#include <string>

namespace {

// The type decides which struct the payload is read as, so a case and its as<> must agree. Raw and
// meta events show their length, not their bytes. Text past 159 characters is cut.
std::string describe(const MusicTrackEvent& e) {
    char text[160];
    switch (e.type) {
        case kMusicEventType_ExtendedTempo:
            std::snprintf(text, sizeof text, "tempo %.3f bpm", e.as<ExtendedTempoEvent>().bpm);
            break;
        case kMusicEventType_Meta: {
            const auto& meta = e.as<MIDIMetaEvent>();
            std::snprintf(text, sizeof text, "meta type 0x%02X, %" PRIu32 " bytes", meta.metaEventType,
                          meta.dataLength);
            break;
        }
        case kMusicEventType_MIDINoteMessage: {
            const auto& note = e.as<MIDINoteMessage>();
            std::snprintf(text, sizeof text, "note %u, velocity %u, release %u, channel %u, duration %.6f",
                          note.note, note.velocity, note.releaseVelocity, note.channel, note.duration);
            break;
        }
        case kMusicEventType_MIDIChannelMessage: {
            const auto& message = e.as<MIDIChannelMessage>();
            std::snprintf(text, sizeof text, "channel message 0x%02X %u %u", message.status, message.data1,
                          message.data2);
            break;
        }
        case kMusicEventType_MIDIRawData:
            std::snprintf(text, sizeof text, "raw data, %" PRIu32 " bytes", e.as<MIDIRawData>().length);
            break;
        // Other types still get a line, so the lines match the event count in the track's heading.
        default: std::snprintf(text, sizeof text, "event type %" PRIu32, e.type); break;
    }
    return text;
}

void showTrack(FILE* file, const char* title, const MusicTrackData& track) {
    std::fprintf(file, "  %s: length %.6f, loop %.6f x %" PRId32 ", %zu events\n", title, track.length(),
                 track.loopInfo().loopDuration, track.loopInfo().numberOfLoops, track.events().size());
    for (const auto& e : track.events()) std::fprintf(file, "    %.6f: %s\n", e.time, describe(e).c_str());
}

}  // namespace

void CAShow(void* inObject) { CAShowFile(inObject, stderr); }

void CAShowFile(void* inObject, FILE* inFile) {
    if (!inFile) return;
    auto& store = MusicSequenceStore::shared();
    // Held until the last line is written, because the entry and its tracks are read in place; a
    // slow file keeps other users of the mutex waiting.
    std::lock_guard lock(store.mutex());
    auto sequence = static_cast<MusicSequence>(inObject);
    auto* entry = store.sequence(sequence);
    if (!entry) return;
    std::fprintf(inFile, "MusicSequence: %zu tracks\n", entry->tracks.size());
    showTrack(inFile, "tempo track", store.track(entry->tempoTrack)->data);
    for (std::size_t i = 0; i < entry->tracks.size(); ++i) {
        // Counted from 0 without the tempo track: two tracks give "track 0" and "track 1".
        const std::string title = "track " + std::to_string(i);
        showTrack(inFile, title.c_str(), store.track(entry->tracks[i])->data);
    }
}
