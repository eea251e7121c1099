#pragma once

#include "MIDIEventTime.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

// The samplers' timeline as the messages of the app's MIDI sources reach it (every sampler renders in the same
// cycles: one for the bank). Each message is placed by MIDIEventTime. While the timeline is stopped, every message
// lands on a frame of its own, one after the other and after everything placed before the stop: when rendering
// resumes they all take effect at once, in the order they came. A note begun and ended meanwhile was never heard
// and must not be heard then either: it is to be cut off on the frame it begins, before a frame of it sounds.
//
// Any thread but the render thread; the conductor calls it on its audio queue.
class SourceTimeline {
public:
    // Where a message of that placement lands.
    AUEventSampleTime order(const MIDIEventTime::Placement& placement);
    // The same for a note-on of `note` (samplers play a note number alike on every channel).
    AUEventSampleTime noteOn(uint8_t note, const MIDIEventTime::Placement& placement);

    struct Cut {
        uint8_t note;
        AUEventSampleTime sampleTime;
        bool operator==(const Cut&) const = default;
    };
    struct End {
        AUEventSampleTime sampleTime;
        // The notes it ends that began while the timeline stood where it stands (no cycle rendered since): never
        // heard, each is cut off on the frame it began.
        std::vector<Cut> unheard;
    };
    // Where a note-off of `note` lands: on the frame its note began, when that note is cut off.
    End noteOff(uint8_t note, const MIDIEventTime::Placement& placement);
    // The same for the end of every note (All Notes Off), which lands where a message lands.
    End allNotesOff(const MIDIEventTime::Placement& placement);

private:
    static constexpr AUEventSampleTime kNone = INT64_MIN;
    // A note begun while the timeline stood at a render.
    struct Begun {
        AUEventSampleTime render = kNone;
        AUEventSampleTime sampleTime = 0;
    };

    AUEventSampleTime placed(const MIDIEventTime::Placement& placement);  // under mutex_
    // Whether `note` began while the timeline stood where the placement finds it; forgotten either way.
    bool takeUnheard(uint8_t note, const MIDIEventTime::Placement& placement, Cut& cut);  // under mutex_

    std::mutex mutex_;
    AUEventSampleTime lastRender_ = kNone;
    AUEventSampleTime latest_ = kNone;
    std::array<Begun, 128> begunWhileStopped_{};
};
