#pragma once

#include "AURenderEvent.h"
#include "MIDITypes.h"

#include <cstdint>
#include <optional>

class AVAudioNode;
class AVAudioTime;

// Where a MIDI message from the app's sources plays on a unit's sample timeline. The device reads other programs'
// MIDI in the cycle whose frames it belongs to, and the message reaches the instrument through threads that may
// take most of a cycle: too late for that cycle. So every message plays one device cycle after its own time, at
// its own place in the cycle: a delay that stays the same, where playing each at the next cycle's start would
// move it by up to a cycle depending on where it fell (jitter).
class MIDIEventTime {
public:
    // The sample time of `timeStamp` (host time) on the timeline of `lastRender` (a render time with host and sample
    // times), one cycle of `cycleFrames` later. None for a time stamp of 0 (no time) or a render time without both.
    static std::optional<AUEventSampleTime> sampleTime(MIDITimeStamp timeStamp, const AVAudioTime& lastRender,
                                                       uint32_t cycleFrames);
    // The same on the timeline of `unit`, a cycle of its engine's device later; none before the unit has rendered.
    static std::optional<AUEventSampleTime> sampleTime(MIDITimeStamp timeStamp, const AVAudioNode& unit);
};
