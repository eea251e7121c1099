#pragma once

#include "AudioFileStatus.h"
#include "CoreAudioTypes.h"

#include <cstdint>

using UInt8 = uint8_t;
using UInt16 = uint16_t;
using UInt64 = uint64_t;
using SInt16 = int16_t;
using SInt32 = int32_t;
using Float32 = float;
using Boolean = bool;

// Types of the music sequence services: sequences of tracks of timed events, iterators over a track's events,
// and players that play a sequence. Every object is an opaque handle; the stand-in checks each one, so a handle
// whose object is gone makes a call fail with kAudio_ParamError and do nothing.
using MusicSequence = struct OpaqueMusicSequence*;
using MusicTrack = struct OpaqueMusicTrack*;
using MusicEventIterator = struct OpaqueMusicEventIterator*;
using MusicPlayer = struct OpaqueMusicPlayer*;

// Beats (quarter notes) from a sequence's start.
using MusicTimeStamp = Float64;
using MusicEventType = UInt32;
// A node of an audio processing graph; here only an identifier (see MusicNodeReceivers).
using AUNode = SInt32;

enum : MusicEventType {
    kMusicEventType_NULL = 0,
    kMusicEventType_ExtendedNote = 1,
    kMusicEventType_ExtendedTempo = 3,
    kMusicEventType_User = 4,
    kMusicEventType_Meta = 5,
    kMusicEventType_MIDINoteMessage = 6,
    kMusicEventType_MIDIChannelMessage = 7,
    kMusicEventType_MIDIRawData = 8,
    kMusicEventType_Parameter = 9,
    kMusicEventType_AUPreset = 10,
};

// Event records. The two of variable length end in their data: a record with n data bytes occupies
// offsetof(record, data) + n bytes, and its storage must hold them all.
struct ExtendedTempoEvent {
    Float64 bpm;
};

struct MIDIMetaEvent {
    UInt8 metaEventType;
    UInt8 unused1, unused2, unused3;
    UInt32 dataLength;
    UInt8 data[1];
};

struct MIDINoteMessage {
    UInt8 channel;
    UInt8 note;
    UInt8 velocity;
    UInt8 releaseVelocity;
    Float32 duration;  // beats
};

struct MIDIChannelMessage {
    UInt8 status;
    UInt8 data1;
    UInt8 data2;
    UInt8 reserved;
};

struct MIDIRawData {
    UInt32 length;
    UInt8 data[1];
};

// Track properties.
enum : UInt32 {
    kSequenceTrackProperty_LoopInfo = 0,     // MusicTrackLoopInfo
    kSequenceTrackProperty_TrackLength = 5,  // MusicTimeStamp
    kSequenceTrackProperty_TimeResolution = 6,  // UInt32 ticks per beat of the loaded file; tempo track, read only
};

struct MusicTrackLoopInfo {
    MusicTimeStamp loopDuration;  // 0: no loop
    SInt32 numberOfLoops;         // 0: forever
};

// Files.
using MusicSequenceFileTypeID = UInt32;
enum : MusicSequenceFileTypeID {
    kMusicSequenceFile_AnyType = 0,
    kMusicSequenceFile_MIDIType = 0x6D696469,  // 'midi'
};
using MusicSequenceLoadFlags = UInt32;
enum : MusicSequenceLoadFlags { kMusicSequenceLoadSMF_PreserveTracks = 0 };
using MusicSequenceFileFlags = UInt32;
enum : MusicSequenceFileFlags { kMusicSequenceFileFlags_Default = 0, kMusicSequenceFileFlags_EraseFile = 1 };

// Status codes of these services and of the files they read.
constexpr OSStatus kAudioToolboxErr_InvalidSequenceType = -10846;
constexpr OSStatus kAudioToolboxErr_InvalidPlayerState = -10852;
constexpr OSStatus kAudioToolboxErr_InvalidEventType = -10853;
constexpr OSStatus kAudioToolboxErr_NoSequence = -10854;
constexpr OSStatus kAudioToolboxErr_IllegalTrackDestination = -10855;
constexpr OSStatus kAudioToolboxErr_StartOfTrack = -10856;
constexpr OSStatus kAudioToolboxErr_EndOfTrack = -10857;
constexpr OSStatus kAudioToolboxErr_TrackNotFound = -10858;
constexpr OSStatus kAudioToolboxErr_TrackIndexError = -10859;
