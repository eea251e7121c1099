#pragma once

#include "MIDITypes.h"
#include "MusicSequenceTypes.h"

// Track editing. Events are kept in time order; an event added at the time of others goes after them. A
// track's length grows to the end of every event added. Handles and values are checked as for sequences.
OSStatus MusicTrackGetSequence(MusicTrack track, MusicSequence* outSequence);

// Records are copied; a variable-length record is read for as many data bytes as its header says.
OSStatus MusicTrackNewMIDINoteEvent(MusicTrack track, MusicTimeStamp timeStamp, const MIDINoteMessage* message);
OSStatus MusicTrackNewMIDIChannelEvent(MusicTrack track, MusicTimeStamp timeStamp,
                                       const MIDIChannelMessage* message);
OSStatus MusicTrackNewMetaEvent(MusicTrack track, MusicTimeStamp timeStamp, const MIDIMetaEvent* metaEvent);
OSStatus MusicTrackNewMIDIRawDataEvent(MusicTrack track, MusicTimeStamp timeStamp, const MIDIRawData* rawData);
// Only on a tempo track; the tempo must be above 0.
OSStatus MusicTrackNewExtendedTempoEvent(MusicTrack track, MusicTimeStamp timeStamp, Float64 bpm);

// Loop info, length (set with a size of 0 or the value's) and, on the tempo track, time resolution (read
// only). A read writes the property's whole value and its size to ioLength, whatever ioLength held.
OSStatus MusicTrackGetProperty(MusicTrack track, UInt32 propertyID, void* outData, UInt32* ioLength);
OSStatus MusicTrackSetProperty(MusicTrack track, UInt32 propertyID, const void* inData, UInt32 length);

// Ranges are [start, end) with 0 <= start <= end.
OSStatus MusicTrackClear(MusicTrack track, MusicTimeStamp startTime, MusicTimeStamp endTime);
OSStatus MusicTrackMerge(MusicTrack sourceTrack, MusicTimeStamp sourceStartTime, MusicTimeStamp sourceEndTime,
                         MusicTrack destTrack, MusicTimeStamp destInsertTime);
OSStatus MusicTrackCopyInsert(MusicTrack sourceTrack, MusicTimeStamp sourceStartTime, MusicTimeStamp sourceEndTime,
                              MusicTrack destTrack, MusicTimeStamp destInsertTime);

// Where a player sends the track's events: a graph node (see MusicNodeReceivers) or a MIDI endpoint; setting
// one replaces the other. Reading a destination the track does not have gives
// kAudioToolboxErr_IllegalTrackDestination.
OSStatus MusicTrackSetDestNode(MusicTrack track, AUNode node);
OSStatus MusicTrackSetDestMIDIEndpoint(MusicTrack track, MIDIEndpointRef endpoint);
OSStatus MusicTrackGetDestNode(MusicTrack track, AUNode* outNode);
OSStatus MusicTrackGetDestMIDIEndpoint(MusicTrack track, MIDIEndpointRef* outEndpoint);
