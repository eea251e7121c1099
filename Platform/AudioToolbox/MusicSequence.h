#pragma once

#include "MusicSequenceTypes.h"
#include "URL.h"

#include <span>
#include <vector>

// Sequences: a tempo track and any number of other tracks. Every call checks its handles (kAudio_ParamError
// for a null, unknown or disposed one) and its values (kAudio_ParamError for times and lengths that are
// negative or not finite).
OSStatus NewMusicSequence(MusicSequence* outSequence);
// Disposes its tracks with it; their handles and their iterators' find nothing afterwards.
OSStatus DisposeMusicSequence(MusicSequence sequence);
OSStatus MusicSequenceNewTrack(MusicSequence sequence, MusicTrack* outTrack);
// Not the tempo track.
OSStatus MusicSequenceDisposeTrack(MusicSequence sequence, MusicTrack track);
// The tracks other than the tempo track.
OSStatus MusicSequenceGetTrackCount(MusicSequence sequence, UInt32* outNumberOfTracks);
OSStatus MusicSequenceGetIndTrack(MusicSequence sequence, UInt32 trackIndex, MusicTrack* outTrack);
OSStatus MusicSequenceGetTempoTrack(MusicSequence sequence, MusicTrack* outTrack);

// On the tempo track's tempo events (120 beats per minute before the first).
OSStatus MusicSequenceGetSecondsForBeats(MusicSequence sequence, MusicTimeStamp beats, Float64* outSeconds);
OSStatus MusicSequenceGetBeatsForSeconds(MusicSequence sequence, Float64 seconds, MusicTimeStamp* outBeats);

// Loads a Standard MIDI File (format 0 or 1, ticks-per-beat division) into the sequence: its tracks are added
// after the sequence's own, and its tempo and time-signature events join the tempo track, whose time
// resolution becomes the file's division. A file that cannot be read gives kAudioFileFileNotFoundError; one
// that is not such a file, or breaks off, gives kAudioFileInvalidFileError; format 2 and time-code divisions
// give kAudioToolboxErr_InvalidSequenceType. On any failure the sequence is unchanged.
OSStatus MusicSequenceFileLoad(MusicSequence sequence, const URL& fileURL, MusicSequenceFileTypeID fileTypeHint,
                               MusicSequenceLoadFlags flags);
OSStatus MusicSequenceFileLoadData(MusicSequence sequence, std::span<const UInt8> data,
                                   MusicSequenceFileTypeID fileTypeHint, MusicSequenceLoadFlags flags);
// The sequence as a format-1 Standard MIDI File with `resolution` ticks per beat (1 to 0x7FFF), the tempo
// track first. Refuses events too far apart for the file's delta times.
OSStatus MusicSequenceFileCreateData(MusicSequence sequence, MusicSequenceFileTypeID fileType,
                                     MusicSequenceFileFlags flags, SInt16 resolution, std::vector<UInt8>* outData);
