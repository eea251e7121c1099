#pragma once

#include "AURenderEvent.h"

#include <optional>

// Where on the render timeline the changes a thread makes to units land while one of these is alive on it: a
// message placed at its own frame (a MIDI controller from a source, played a cycle after its time stamp as its
// notes are) changes parameters and kernels through the usual calls, and each change lands at that sample time
// among the unit's events instead of at the next cycle's start. Read where a change is handed to the render:
// a kernel's requests and parameter observer, a unit's scheduled parameter changes, a built-in effect's
// parameters, a mixer's output volume.
//
// Scopes nest; a scope without a time (the time is not known yet) makes changes land as usual. A control thread
// sets one for a source's message; a plug-in's render thread sets one between the renders of its own engine, for
// a host's message at its frame of the render that follows (AUEventSampleTimeImmediate plus the offset).
class AUEventTimeScope {
public:
    explicit AUEventTimeScope(std::optional<AUEventSampleTime> sampleTime);
    ~AUEventTimeScope();
    AUEventTimeScope(const AUEventTimeScope&) = delete;
    AUEventTimeScope& operator=(const AUEventTimeScope&) = delete;

    // The sample time of the innermost scope alive on the calling thread, if it has one.
    static std::optional<AUEventSampleTime> current();

private:
    std::optional<AUEventSampleTime> outer_;
};
