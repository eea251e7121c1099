#pragma once

#include "MusicSequenceTypes.h"

// Players: each plays one sequence, sending every track's events to the track's destination at their beat
// times (the tempo map's seconds, divided by the play rate). While playing a player's clock is a thread of its
// own, unless it runs on a manual clock, which only MusicPlayerAdvanceManualClock moves. Handles are checked
// as for sequences; a player whose sequence is disposed plays nothing.
OSStatus NewMusicPlayer(MusicPlayer* outPlayer);
// Stops it first.
OSStatus DisposeMusicPlayer(MusicPlayer player);
OSStatus MusicPlayerSetSequence(MusicPlayer player, MusicSequence sequence);
OSStatus MusicPlayerGetSequence(MusicPlayer player, MusicSequence* outSequence);
// kAudioToolboxErr_NoSequence without a sequence.
OSStatus MusicPlayerPreroll(MusicPlayer player);
OSStatus MusicPlayerStart(MusicPlayer player);
// Sends the note-offs of the notes still sounding.
OSStatus MusicPlayerStop(MusicPlayer player);
OSStatus MusicPlayerIsPlaying(MusicPlayer player, Boolean* outIsPlaying);
// Beats; a jump while playing ends the notes sounding.
OSStatus MusicPlayerSetTime(MusicPlayer player, MusicTimeStamp time);
OSStatus MusicPlayerGetTime(MusicPlayer player, MusicTimeStamp* outTime);
// Above 0; 2 plays twice as fast.
OSStatus MusicPlayerSetPlayRateScalar(MusicPlayer player, Float64 scaleRate);
OSStatus MusicPlayerGetPlayRateScalar(MusicPlayer player, Float64* outScaleRate);

// Stand-in additions for tests: a manual clock instead of the player's thread (set while stopped), and moving
// it on by some seconds, which sends what falls due on the calling thread.
OSStatus MusicPlayerSetManualClock(MusicPlayer player, Boolean manual);
OSStatus MusicPlayerAdvanceManualClock(MusicPlayer player, Float64 seconds);
