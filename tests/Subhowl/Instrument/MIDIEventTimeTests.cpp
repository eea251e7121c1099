// Where a MIDI source's message plays on a unit's timeline: a cycle after its time stamp while the timeline runs, at
// once when rendering resumes once it has stopped.
#include "AVAudioTime.h"
#include "MIDIEventTime.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace {

constexpr double kRate = 48000;
constexpr uint64_t kRenderHost = 10'000'000'000;  // the last render's host time: 10 s
constexpr int64_t kRenderSample = 480'000;

// The host time `frames` frames (at 48 kHz) from the last render's.
MIDITimeStamp framesAfterRender(double frames) {
    return MIDITimeStamp(int64_t(kRenderHost) + int64_t(frames * 1e9 / kRate));
}

struct PlaceCase {
    std::string name;
    MIDITimeStamp timeStamp;
    AVAudioTime lastRender;
    uint32_t cycleFrames;
    bool engineRunning;
    std::optional<MIDIEventTime::Placement> expected;
};

}  // namespace

static void PrintTo(const MIDIEventTime::Placement& p, std::ostream* out) {
    *out << "{at " << p.sampleTime << ", rendered " << p.renderSampleTime << (p.timelineStopped ? ", stopped}" : "}");
}

TEST(MIDIEventTime, PlacesAMessageACycleAfterItsTimeStampOrAtOnceWhereRenderingStopped) {
    const AVAudioTime rendered(kRenderHost, kRenderSample, kRate);
    using P = MIDIEventTime::Placement;
    const P stopped{kRenderSample, kRenderSample, true};
    const PlaceCase cases[] = {
        {"no time stamp", 0, rendered, 1024, true, std::nullopt},
        {"a render time without its host time", framesAfterRender(100), AVAudioTime(kRenderSample, kRate),
         1024, true, std::nullopt},
        {"a render time without its sample time", framesAfterRender(100), AVAudioTime(kRenderHost), 1024,
         true, std::nullopt},
        {"a render time without a rate", framesAfterRender(100), AVAudioTime(kRenderHost, kRenderSample, 0), 1024,
         true, std::nullopt},
        // A cycle after its own frame, wherever that lies from the render it is read against.
        {"in the rendered cycle", framesAfterRender(100), rendered, 1024, true,
         P{kRenderSample + 100 + 1024, kRenderSample, false}},
        {"in the cycle after it", framesAfterRender(1500), rendered, 1024, true,
         P{kRenderSample + 1500 + 1024, kRenderSample, false}},
        {"read after a later cycle rendered", framesAfterRender(-700), rendered, 1024, true,
         P{kRenderSample - 700 + 1024, kRenderSample, false}},
        // No cycle for longer than four (or 50 ms, for short cycles): rendering stopped, though the engine runs.
        {"within four cycles", framesAfterRender(4 * 1024 - 1), rendered, 1024, true,
         P{kRenderSample + 4 * 1024 - 1 + 1024, kRenderSample, false}},
        {"past four cycles", framesAfterRender(4 * 1024 + 1), rendered, 1024, true, stopped},
        {"within 50 ms of short cycles", framesAfterRender(2399), rendered, 64, true,
         P{kRenderSample + 2399 + 64, kRenderSample, false}},
        {"past 50 ms of short cycles", framesAfterRender(2401), rendered, 64, true, stopped},
        {"two seconds after the last render", framesAfterRender(2 * kRate), rendered, 256, true, stopped},
        // A stopped engine: at once as it starts, however soon after its last render the message came.
        {"an engine that stopped", framesAfterRender(10), rendered, 256, false, stopped},
        {"an engine stopped for a while", framesAfterRender(30 * kRate), rendered, 256, false, stopped},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MIDIEventTime::place(c.timeStamp, c.lastRender, c.cycleFrames, c.engineRunning), c.expected);
    }
}
