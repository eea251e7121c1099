#pragma once

#include "CoreAudioTypes.h"
#include "SXSharedTimeStamp.h"
#include "TPCircularBuffer.h"

#include <atomic>
#include <cstdint>
#include <mutex>

// A sample-accurate transport over one record. Control calls (one control thread) start it at an audio time
// (also one ahead), stop it and resume it where it stopped, re-seat it so that a position falls at a given time,
// and loop it between two sample positions; the render thread calls SXTimelineRender once per cycle and gets
// the part of the cycle that lies on the running timeline through the callback, split at the loop end, with the
// matching position.
//
// Control state reaches the render thread as flat state units through a lock-free ring: a full ring drops its
// oldest pending units (never the newest), and the render thread only try-locks the mutex that guards taking
// units out, so it never waits. The render thread writes anchorTime, lastRenderTime and lastRenderFrames; control
// code reads them without a lock.
//
// Choices where the design leaves them open: a loop whose end is not after its start counts as no loop, and no
// segment is shorter than one frame, so a render call always finishes; a control call with a stamp that has
// neither clock, or that would need an anchor holding both clocks while there is none, is refused and the state
// stays; a cycle whose position cannot be placed in time (no sample time to be had) renders nothing; a ring
// without memory posts and takes nothing.

// Receives one segment: the position of its first frame (mSampleTime, with the render stamp's host time shifted
// along), its frame count, its offset in the render buffer, and a buffer list that is always null.
using SXTimelineCallback = void (*)(void* callbackRef, const AudioTimeStamp* segmentTime, UInt32 frames,
                                    UInt32 offset, AudioBufferList* ioData);

struct SXTimeline {
    SXTimeline() = default;
    SXTimeline(const SXTimeline&) = delete;
    SXTimeline& operator=(const SXTimeline&) = delete;

    // Control thread's copies.
    UInt32 loopStart = 0;
    UInt32 loopEnd = 0;  // 0: no loop
    AudioTimeStamp baseTime{};   // audio time of position 0; invalid while stopped
    AudioTimeStamp waitStart{};  // nothing renders before it; invalid when no start is pending
    // Render thread's copies, taken from the state units.
    UInt32 _loopStart = 0;
    UInt32 _loopEnd = 0;
    AudioTimeStamp _baseTime{};
    AudioTimeStamp _waitStart{};

    AudioStreamBasicDescription format{};  // only the sample rate counts
    SXSharedTimeStamp anchorTime;          // relates sample and host time once a render stamp held both
    SXSharedTimeStamp lastRenderTime;
    std::atomic<UInt32> lastRenderFrames{0};
    void* callbackRef = nullptr;
    SXTimelineCallback callBack = nullptr;
    TPCircularBuffer messageQueue;  // released with the record
    std::mutex messageQueueLock;    // serialises the two places that take units out
    Float64 idleTime = 0;           // position while stopped
};

// Bits of a stamp's flags.
inline bool SampleTimeValid(const AudioTimeStamp& t) { return t.mFlags & kAudioTimeStampSampleTimeValid; }
inline bool HostTimeValid(const AudioTimeStamp& t) { return t.mFlags & kAudioTimeStampHostTimeValid; }
inline bool SampleAndHostTimeValid(const AudioTimeStamp& t) { return SampleTimeValid(t) && HostTimeValid(t); }

// Control thread. Resets the record to stopped at position 0 with no loop and no anchor, and creates the ring.
void SXTimelineInit(SXTimeline* timeline, const AudioStreamBasicDescription& format, SXTimelineCallback callback,
                    void* callbackRef);
bool SXTimelineIsStarted(const SXTimeline* timeline);
// Starts (resuming from the stopped position) at the audio time; ignored while started.
void SXTimelineStartAtTime(SXTimeline* timeline, AudioTimeStamp audioTime);
// Position `position` falls at the audio time, with these loop points; a pending start stays.
void SXTimelineSetState(SXTimeline* timeline, int64_t position, UInt32 loopStart, UInt32 loopEnd,
                        AudioTimeStamp audioTime);
// Posts the control copies to the render thread.
void SXTimelineSynchronize(SXTimeline* timeline);
// The position at the audio time (the stopped position while stopped or before any render gave an anchor).
Float64 SXTimelineTimeAtTime(SXTimeline* timeline, AudioTimeStamp audioTime);
// Stops and remembers the position reached now.
void SXTimelineStop(SXTimeline* timeline);
// Starts at once (or re-seats) with `position` at the audio time, without waiting.
void SXTimelineSetTimeAtTime(SXTimeline* timeline, int64_t position, AudioTimeStamp audioTime);
// Render thread, once per cycle. Never allocates or waits.
void SXTimelineRender(SXTimeline* timeline, const AudioTimeStamp* timeStamp, UInt32 frames, AudioBufferList* ioData);
