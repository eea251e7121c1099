// Loads random bytes as a Standard MIDI File into a music sequence, then walks what was loaded: every track's
// events must be in time order at finite times with whole records, and the lengths finite. What loaded is
// written out again and must load back with the same number of tracks.
#include "MusicEventIterator.h"
#include "MusicSequence.h"
#include "MusicTrack.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

// Unlike assert, this also works when NDEBUG is defined, and its argument is always evaluated, so
// API calls can be made inside it. The abort is what the fuzzer records as a crash.
void check(bool condition) {
    if (!condition) std::abort();
}

void checkTrack(MusicTrack track) {
    MusicEventIterator iterator = nullptr;
    check(NewMusicEventIterator(track, &iterator) == noErr);
    // Starting at 0 makes a negative first time fail too. Equal times pass: 0, 1, 1 is accepted,
    // while 1, 0.5 aborts.
    MusicTimeStamp last = 0;
    Boolean has = false;
    while (MusicEventIteratorHasCurrentEvent(iterator, &has) == noErr && has) {
        // These start values fail the checks below if the call reports success without filling
        // them in: -1 lies before last, and data is null.
        MusicTimeStamp time = -1;
        MusicEventType type = 0;
        const void* data = nullptr;
        UInt32 size = 0;
        check(MusicEventIteratorGetEventInfo(iterator, &time, &type, &data, &size) == noErr);
        check(std::isfinite(time) && time >= last);
        last = time;
        check(data != nullptr);
        switch (type) {
            case kMusicEventType_ExtendedTempo: {
                const double bpm = static_cast<const ExtendedTempoEvent*>(data)->bpm;
                // Turning beats into seconds divides by the tempo, so zero, negative or non-finite
                // values must never get this far.
                check(size == sizeof(ExtendedTempoEvent) && std::isfinite(bpm) && bpm > 0);
                break;
            }
            case kMusicEventType_MIDINoteMessage: {
                const float duration = static_cast<const MIDINoteMessage*>(data)->duration;
                check(size == sizeof(MIDINoteMessage) && std::isfinite(duration) && duration >= 0);
                break;
            }
            case kMusicEventType_MIDIChannelMessage:
                check(size == sizeof(MIDIChannelMessage) && static_cast<const MIDIChannelMessage*>(data)->status >= 0x80);
                break;
            case kMusicEventType_Meta:
                // The record has a variable length, so sizeof would be the wrong measure. With
                // dataLength 3, the size must be the offset of data plus 3.
                check(size == offsetof(MIDIMetaEvent, data) + static_cast<const MIDIMetaEvent*>(data)->dataLength);
                break;
            case kMusicEventType_MIDIRawData:
                check(size == offsetof(MIDIRawData, data) + static_cast<const MIDIRawData*>(data)->length);
                break;
            // An event type without a case above aborts, so a loader that starts to produce
            // another type needs its own check here.
            default: check(false);
        }
        MusicEventIteratorNextEvent(iterator);
    }
    DisposeMusicEventIterator(iterator);
    MusicTimeStamp length = -1;
    UInt32 size = 0;
    check(MusicTrackGetProperty(track, kSequenceTrackProperty_TrackLength, &length, &size) == noErr);
    // An event may start exactly at the track's end but not after it. A track without events
    // leaves last at 0, so a length of 0 passes.
    check(std::isfinite(length) && length >= last);
}

UInt32 trackCount(MusicSequence sequence) {
    UInt32 count = 0;
    check(MusicSequenceGetTrackCount(sequence, &count) == noErr);
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MusicSequence sequence = nullptr;
    NewMusicSequence(&sequence);
    const OSStatus status =
        MusicSequenceFileLoadData(sequence, std::span<const UInt8>(data, size), kMusicSequenceFile_MIDIType, 0);
    if (status != noErr) {
        // A refused load must be all or nothing: no half-built tracks may stay in the sequence.
        check(trackCount(sequence) == 0);
        DisposeMusicSequence(sequence);
        return 0;
    }
    MusicTrack tempo = nullptr;
    MusicSequenceGetTempoTrack(sequence, &tempo);
    checkTrack(tempo);
    const UInt32 count = trackCount(sequence);
    for (UInt32 i = 0; i < count; ++i) {
        MusicTrack track = nullptr;
        check(MusicSequenceGetIndTrack(sequence, i, &track) == noErr);
        checkTrack(track);
    }
    Float64 seconds = 0;
    // At a steady 120 bpm, beat 1000 falls at 500 seconds. The tempo track was checked first, so a
    // result that isn't finite points at the conversion.
    check(MusicSequenceGetSecondsForBeats(sequence, 1000, &seconds) == noErr && std::isfinite(seconds));

    std::vector<UInt8> written;
    // Writing may be refused, which skips the round trip. Once bytes are produced, failing to load
    // them aborts.
    if (MusicSequenceFileCreateData(sequence, kMusicSequenceFile_MIDIType, 0, 480, &written) == noErr) {
        MusicSequence again = nullptr;
        NewMusicSequence(&again);
        check(MusicSequenceFileLoadData(again, written, kMusicSequenceFile_MIDIType, 0) == noErr);
        check(trackCount(again) == count);
        DisposeMusicSequence(again);
    }
    DisposeMusicSequence(sequence);
    return 0;
}
