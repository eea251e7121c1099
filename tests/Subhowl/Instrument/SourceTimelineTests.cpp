// The samplers' timeline as a MIDI source's messages reach it: placed as they come while it runs; while it is
// stopped, one after the other where rendering resumes, a note begun and ended meanwhile marked to be cut off.
#include "SourceTimeline.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

using P = MIDIEventTime::Placement;

// A running timeline's placement at `at`, read against the render at `render`.
P running(AUEventSampleTime at, AUEventSampleTime render) { return {at, render, false}; }
// A stopped timeline's, standing at the render at `render`.
P stopped(AUEventSampleTime render) { return {render, render, true}; }

struct Step {
    enum Kind { message, noteOn, noteOff, allNotesOff } kind;
    uint8_t note;
    P placement;
    AUEventSampleTime expected;
    std::vector<SourceTimeline::Cut> unheard = {};
};

struct TimelineCase {
    std::string name;
    std::vector<Step> steps;
};

}  // namespace

static void PrintTo(const SourceTimeline::Cut& cut, std::ostream* out) {
    *out << "{note " << int(cut.note) << " at " << cut.sampleTime << "}";
}

TEST(SourceTimeline, OrdersMessagesWhileStoppedAndCutsOffTheNotesNeverHeard) {
    using S = Step;
    const TimelineCase cases[] = {
        // Running, each message lands where it was placed, even before one placed earlier (two sources read port
        // by port in one cycle).
        {"running",
         {{S::noteOn, 40, running(1600, 1000), 1600}, {S::message, 0, running(1200, 1000), 1200},
          {S::noteOff, 40, running(2100, 1000), 2100}}},
        // Stopped, one frame after the other, after everything placed before the stop.
        {"stopped after messages placed ahead",
         {{S::noteOn, 40, running(1600, 1000), 1600}, {S::noteOff, 40, stopped(1000), 1601},
          {S::message, 0, stopped(1000), 1602}, {S::noteOn, 41, stopped(1000), 1603}}},
        // Nothing placed ahead: at the last render, past once rendering resumes, so at once then.
        {"stopped long after the last message",
         {{S::message, 0, running(1600, 1000), 1600}, {S::message, 0, stopped(9000), 9000},
          {S::message, 0, stopped(9000), 9001}}},
        // Begun and ended while stopped: ended and cut off on the frame it began, as often as it is played again.
        {"a note begun and ended while stopped",
         {{S::noteOn, 40, stopped(1000), 1000}, {S::noteOff, 40, stopped(1000), 1000, {{40, 1000}}},
          {S::noteOn, 40, stopped(1000), 1002}, {S::message, 0, stopped(1000), 1003},
          {S::noteOff, 40, stopped(1000), 1002, {{40, 1002}}}, {S::message, 0, stopped(1000), 1005}}},
        // Heard before the stop, or begun in an earlier stop and heard as rendering resumed: let go as any note.
        {"a note begun before the stop",
         {{S::noteOn, 40, running(1600, 1000), 1600}, {S::noteOff, 40, stopped(1000), 1601}}},
        {"a note begun in an earlier stop",
         {{S::noteOn, 40, stopped(1000), 1000}, {S::noteOff, 40, stopped(5000), 5000}}},
        {"a note begun while stopped, ended once running",
         {{S::noteOn, 40, stopped(1000), 1000}, {S::noteOff, 40, running(1700, 1024), 1700},
          {S::noteOff, 40, stopped(1024), 1701}}},
        // Started again while running: no longer the note begun while stopped.
        {"a note begun while stopped and again once running",
         {{S::noteOn, 40, stopped(1000), 1000}, {S::noteOn, 40, running(1700, 1024), 1700},
          {S::noteOff, 40, stopped(1024), 1701}}},
        // All Notes Off, at its own frame, cuts off every note begun in this stop, and only those.
        {"all notes off while stopped",
         {{S::noteOn, 40, running(1600, 1000), 1600}, {S::noteOn, 41, stopped(1000), 1601},
          {S::noteOn, 43, stopped(1000), 1602}, {S::noteOff, 43, stopped(1000), 1602, {{43, 1602}}},
          {S::noteOn, 127, stopped(1000), 1604}, {S::allNotesOff, 0, stopped(1000), 1605, {{41, 1601}, {127, 1604}}},
          {S::noteOff, 41, stopped(1000), 1606}}},
        // A timeline begun again (an engine reset) owes nothing to the old one.
        {"a reset timeline",
         {{S::noteOn, 40, stopped(90'000), 90'000}, {S::message, 0, stopped(500), 500},
          {S::noteOff, 40, stopped(500), 501}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SourceTimeline timeline;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            SCOPED_TRACE("step " + std::to_string(i));
            switch (step.kind) {
                case Step::message: EXPECT_EQ(timeline.order(step.placement), step.expected); break;
                case Step::noteOn: EXPECT_EQ(timeline.noteOn(step.note, step.placement), step.expected); break;
                case Step::noteOff:
                case Step::allNotesOff: {
                    const auto end = step.kind == Step::noteOff ? timeline.noteOff(step.note, step.placement)
                                                                 : timeline.allNotesOff(step.placement);
                    EXPECT_EQ(end.sampleTime, step.expected);
                    EXPECT_EQ(end.unheard, step.unheard);
                    break;
                }
            }
        }
    }
}
