#pragma once

#include "MusicSequenceTypes.h"

// Walks a track's events. A new iterator stands on the first event. An iterator whose track is disposed
// finds nothing (kAudio_ParamError); one whose track is edited by other means stays at its index.
OSStatus NewMusicEventIterator(MusicTrack track, MusicEventIterator* outIterator);
OSStatus DisposeMusicEventIterator(MusicEventIterator iterator);

// Onto the first event at or after the time (past the end when none).
OSStatus MusicEventIteratorSeek(MusicEventIterator iterator, MusicTimeStamp timeStamp);
// kAudioToolboxErr_EndOfTrack when already past the end.
OSStatus MusicEventIteratorNextEvent(MusicEventIterator iterator);
// kAudioToolboxErr_StartOfTrack on the first event.
OSStatus MusicEventIteratorPreviousEvent(MusicEventIterator iterator);
OSStatus MusicEventIteratorHasPreviousEvent(MusicEventIterator iterator, Boolean* outHasPrevEvent);
OSStatus MusicEventIteratorHasCurrentEvent(MusicEventIterator iterator, Boolean* outHasCurEvent);

// The current event; any out pointer may be null. The data points into the track and stays valid until the
// track next changes. kAudioToolboxErr_EndOfTrack past the end.
OSStatus MusicEventIteratorGetEventInfo(MusicEventIterator iterator, MusicTimeStamp* outTimeStamp,
                                        MusicEventType* outEventType, const void** outEventData,
                                        UInt32* outEventDataSize);
// Replaces the current event's type and record, keeping its time.
OSStatus MusicEventIteratorSetEventInfo(MusicEventIterator iterator, MusicEventType inEventType,
                                        const void* inEventData);
// Afterwards the iterator stands on the event that followed.
OSStatus MusicEventIteratorDeleteEvent(MusicEventIterator iterator);
