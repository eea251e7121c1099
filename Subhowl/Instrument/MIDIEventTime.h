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
//
// That holds while the timeline runs. Once the engine has stopped (the app asleep, the rate follow restarting it, a
// server gone), or has rendered nothing for longer than a timeline that runs ever leaves between cycles, the
// timeline stands at its last cycle while time stamps move on: a message is then placed at that cycle, which is
// past by the time rendering resumes, so that it takes effect at once then rather than as long after the restart as
// it came after the stop.
class MIDIEventTime {
public:
    // Rendering has stopped when a time stamp lies longer after the last render than the larger of these.
    static constexpr uint32_t kStoppedAfterCycles = 4;
    static constexpr double kStoppedAfterSeconds = 0.05;

    struct Placement {
        // The sample time the message plays at.
        AUEventSampleTime sampleTime;
        // The sample time of the render the message was placed by.
        AUEventSampleTime renderSampleTime;
        // Whether the timeline had stopped: then the message plays at once when rendering resumes, and sampleTime is
        // the last render's.
        bool timelineStopped;
        bool operator==(const Placement&) const = default;
    };

    // `timeStamp` (host time) on the timeline of `lastRender` (a render time with host and sample times), one cycle
    // of `cycleFrames` later while the engine runs (`engineRunning`) and has rendered lately. None for a time stamp
    // of 0 (no time) or a render time without both times and a rate.
    static std::optional<Placement> place(MIDITimeStamp timeStamp, const AVAudioTime& lastRender, uint32_t cycleFrames,
                                          bool engineRunning);
    // The same on the timeline of `unit`, a cycle of its engine's device later; none before the unit has rendered.
    static std::optional<Placement> place(MIDITimeStamp timeStamp, const AVAudioNode& unit);
};
