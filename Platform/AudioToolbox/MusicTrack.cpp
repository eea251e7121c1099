/*
 * Implements the track calls on top of MusicSequenceStore, which turns a handle into the track's
 * entry. A call checks its plain arguments first, then does its work on entry.data inside a
 * withTrack callback, whose status tells the outcome. Adding an event of any type ends in
 * addEvent, and the two calls that copy between tracks share copyEvents, which takes the store's
 * mutex itself because it needs two entries at once.
 */
#include "MusicTrack.h"

#include "MusicSequenceStore.h"

#include <cstring>

namespace {

// Compares handles: the track must be the one its owning sequence names as tempoTrack. An owner
// the store does not find gives false.
bool isTempoTrack(MusicSequenceStore& store, MusicTrack track, const MusicSequenceStore::Track& entry) {
    auto* sequence = store.sequence(entry.owner);
    return sequence && sequence->tempoTrack == track;
}

OSStatus addEvent(MusicTrack track, MusicTimeStamp time, MusicEventType type, const void* record) {
    // Both checks come before the store is touched, so a refused time or record leaves the track
    // as it was.
    if (!MusicTrackEvent::isTime(time) || !MusicTrackEvent::isKeepable(type, record)) return kAudio_ParamError;
    auto& store = MusicSequenceStore::shared();
    return store.withTrack(track, [&](MusicSequenceStore::Track& entry) {
        // This check needs the entry's owner, so it can't join the argument checks above.
        if (type == kMusicEventType_ExtendedTempo && !isTempoTrack(store, track, entry))
            return kAudioToolboxErr_InvalidEventType;
        // The dereference relies on isKeepable: make gives none just where recordSize does, and
        // those records were refused above.
        entry.data.insert(*MusicTrackEvent::make(time, type, record));
        return noErr;
    });
}

// An empty range, with start equal to end, passes. NaN and infinity fail in isTime, so the
// comparison sees finite numbers.
bool isRange(MusicTimeStamp start, MusicTimeStamp end) {
    return MusicTrackEvent::isTime(start) && MusicTrackEvent::isTime(end) && start <= end;
}

// merge lays the copied events among the destination's own; insert first moves the later ones away
// to open a gap.
enum class Copy { merge, insert };

OSStatus copyEvents(Copy kind, MusicTrack source, MusicTimeStamp start, MusicTimeStamp end, MusicTrack dest,
                    MusicTimeStamp at) {
    if (!isRange(start, end) || !MusicTrackEvent::isTime(at)) return kAudio_ParamError;
    auto& store = MusicSequenceStore::shared();
    // Held until the edit is done, because from and to are pointers to the store's entries and are
    // used after both look-ups.
    std::lock_guard lock(store.mutex());
    auto* from = store.track(source);
    auto* to = store.track(dest);
    if (!from || !to) return kAudio_ParamError;
    // Without the copy, a merge of a track into itself would insert into the vector it is looping
    // over, and a reallocation would leave the loop with dangling iterators.
    const auto events = from->data.events();  // a copy: source and destination may be one track
    if (kind == Copy::merge)
        to->data.merge(events, start, end, at);
    else
        to->data.copyInsert(events, start, end, at);
    return noErr;
}

// The incoming *ioLength is not looked at, so outData must have room for the whole value whatever
// size the caller passed. On a null pointer nothing is written.
template <typename Value>
OSStatus writeProperty(const Value& value, void* outData, UInt32* ioLength) {
    if (!outData || !ioLength) return kAudio_ParamError;
    std::memcpy(outData, &value, sizeof value);
    *ioLength = UInt32(sizeof value);
    return noErr;
}

}  // namespace

OSStatus MusicTrackGetSequence(MusicTrack track, MusicSequence* outSequence) {
    if (!outSequence) return kAudio_ParamError;
    return MusicSequenceStore::shared().withTrack(track, [&](MusicSequenceStore::Track& entry) {
        *outSequence = entry.owner;
        return noErr;
    });
}

OSStatus MusicTrackNewMIDINoteEvent(MusicTrack track, MusicTimeStamp timeStamp, const MIDINoteMessage* message) {
    return addEvent(track, timeStamp, kMusicEventType_MIDINoteMessage, message);
}

OSStatus MusicTrackNewMIDIChannelEvent(MusicTrack track, MusicTimeStamp timeStamp, const MIDIChannelMessage* message) {
    return addEvent(track, timeStamp, kMusicEventType_MIDIChannelMessage, message);
}

OSStatus MusicTrackNewMetaEvent(MusicTrack track, MusicTimeStamp timeStamp, const MIDIMetaEvent* metaEvent) {
    return addEvent(track, timeStamp, kMusicEventType_Meta, metaEvent);
}

OSStatus MusicTrackNewMIDIRawDataEvent(MusicTrack track, MusicTimeStamp timeStamp, const MIDIRawData* rawData) {
    return addEvent(track, timeStamp, kMusicEventType_MIDIRawData, rawData);
}

OSStatus MusicTrackNewExtendedTempoEvent(MusicTrack track, MusicTimeStamp timeStamp, Float64 bpm) {
    // The record can live on the stack since addEvent copies its bytes before it returns. A bpm
    // that is zero, negative or not finite is refused there by isKeepable.
    const ExtendedTempoEvent tempo{bpm};
    return addEvent(track, timeStamp, kMusicEventType_ExtendedTempo, &tempo);
}

OSStatus MusicTrackGetProperty(MusicTrack track, UInt32 propertyID, void* outData, UInt32* ioLength) {
    auto& store = MusicSequenceStore::shared();
    return store.withTrack(track, [&](MusicSequenceStore::Track& entry) {
        switch (propertyID) {
            case kSequenceTrackProperty_LoopInfo: return writeProperty(entry.data.loopInfo(), outData, ioLength);
            case kSequenceTrackProperty_TrackLength: return writeProperty(entry.data.length(), outData, ioLength);
            case kSequenceTrackProperty_TimeResolution:
                // Track data holds a resolution for ordinary tracks too, 480 by default, but there
                // the property is reported as unknown.
                if (!isTempoTrack(store, track, entry)) return kAudioUnitErr_InvalidProperty;
                return writeProperty(entry.data.timeResolution(), outData, ioLength);
            default: return kAudioUnitErr_InvalidProperty;
        }
    });
}

OSStatus MusicTrackSetProperty(MusicTrack track, UInt32 propertyID, const void* inData, UInt32 length) {
    if (!inData) return kAudio_ParamError;
    return MusicSequenceStore::shared().withTrack(track, [&](MusicSequenceStore::Track& entry) {
        switch (propertyID) {
            case kSequenceTrackProperty_LoopInfo: {
                // A length of 0 stands for the value's own size; any other length must match it
                // exactly. In both cases inData is read for the full size.
                if (length != 0 && length != sizeof(MusicTrackLoopInfo)) return kAudio_ParamError;
                MusicTrackLoopInfo info;
                // Copied bytewise so that inData needs no particular alignment.
                std::memcpy(&info, inData, sizeof info);
                // Zero is accepted for both the duration and the number of loops.
                if (!MusicTrackEvent::isTime(info.loopDuration) || info.numberOfLoops < 0) return kAudio_ParamError;
                entry.data.setLoopInfo(info);
                return noErr;
            }
            case kSequenceTrackProperty_TrackLength: {
                if (length != 0 && length != sizeof(MusicTimeStamp)) return kAudio_ParamError;
                MusicTimeStamp value;
                std::memcpy(&value, inData, sizeof value);
                if (!MusicTrackEvent::isTime(value)) return kAudio_ParamError;
                // Stored as given, even if events lie beyond it. A later insert then grows the
                // length from this value: set to 4, it becomes 6 when a note ending at 6 is added.
                entry.data.setLength(value);
                return noErr;
            }
            // Has a case of its own so that the answer is "not writable" instead of "unknown"; it
            // is the same for a tempo track and an ordinary one.
            case kSequenceTrackProperty_TimeResolution: return kAudioUnitErr_PropertyNotWritable;
            default: return kAudioUnitErr_InvalidProperty;
        }
    });
}

OSStatus MusicTrackClear(MusicTrack track, MusicTimeStamp startTime, MusicTimeStamp endTime) {
    if (!isRange(startTime, endTime)) return kAudio_ParamError;
    return MusicSequenceStore::shared().withTrack(track, [&](MusicSequenceStore::Track& entry) {
        // Events go by their start time: a note that begins before startTime stays even if it
        // sounds into the range. The track's length does not shrink.
        entry.data.clear(startTime, endTime);
        return noErr;
    });
}

OSStatus MusicTrackMerge(MusicTrack sourceTrack, MusicTimeStamp sourceStartTime, MusicTimeStamp sourceEndTime,
                         MusicTrack destTrack, MusicTimeStamp destInsertTime) {
    return copyEvents(Copy::merge, sourceTrack, sourceStartTime, sourceEndTime, destTrack, destInsertTime);
}

OSStatus MusicTrackCopyInsert(MusicTrack sourceTrack, MusicTimeStamp sourceStartTime, MusicTimeStamp sourceEndTime,
                              MusicTrack destTrack, MusicTimeStamp destInsertTime) {
    return copyEvents(Copy::insert, sourceTrack, sourceStartTime, sourceEndTime, destTrack, destInsertTime);
}

OSStatus MusicTrackSetDestNode(MusicTrack track, AUNode node) {
    return MusicSequenceStore::shared().withTrack(track, [&](MusicSequenceStore::Track& entry) {
        entry.data.setDestNode(node);
        return noErr;
    });
}

OSStatus MusicTrackSetDestMIDIEndpoint(MusicTrack track, MIDIEndpointRef endpoint) {
    return MusicSequenceStore::shared().withTrack(track, [&](MusicSequenceStore::Track& entry) {
        entry.data.setDestEndpoint(endpoint);
        return noErr;
    });
}

OSStatus MusicTrackGetDestNode(MusicTrack track, AUNode* outNode) {
    if (!outNode) return kAudio_ParamError;
    return MusicSequenceStore::shared().withTrack(track, [&](MusicSequenceStore::Track& entry) {
        // Asks the flag and not the number, so a node numbered 0 still counts as a destination.
        // *outNode is left alone on failure.
        if (!entry.data.hasDestNode()) return kAudioToolboxErr_IllegalTrackDestination;
        *outNode = entry.data.destNode();
        return noErr;
    });
}

OSStatus MusicTrackGetDestMIDIEndpoint(MusicTrack track, MIDIEndpointRef* outEndpoint) {
    if (!outEndpoint) return kAudio_ParamError;
    return MusicSequenceStore::shared().withTrack(track, [&](MusicSequenceStore::Track& entry) {
        // An endpoint has no flag: 0 means none. Setting endpoint 0 therefore drops a node
        // destination and leaves the track without any.
        if (entry.data.destEndpoint() == 0) return kAudioToolboxErr_IllegalTrackDestination;
        *outEndpoint = entry.data.destEndpoint();
        return noErr;
    });
}
