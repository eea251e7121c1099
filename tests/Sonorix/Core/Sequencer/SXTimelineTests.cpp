#include "SXTimeline.h"

#include "MachTime.h"
#include "TPCircularBufferUnit.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

constexpr double kTimelineRate = 48000;  // 1500 samples are 31.25 ms: whole host ticks
constexpr uint64_t kHost0 = 1'000'000'000;

uint64_t hostAt(double sample) { return kHost0 + uint64_t(sample / kTimelineRate * 1e9 + 0.5); }

AudioTimeStamp both(double sample) {
    AudioTimeStamp t;
    t.mSampleTime = sample;
    t.mHostTime = hostAt(sample);
    t.mFlags = kAudioTimeStampSampleHostTimeValid;
    return t;
}
AudioTimeStamp sampleOnly(double sample) {
    AudioTimeStamp t;
    t.mSampleTime = sample;
    t.mFlags = kAudioTimeStampSampleTimeValid;
    return t;
}
AudioTimeStamp hostOnly(double sample) {
    AudioTimeStamp t;
    t.mHostTime = hostAt(sample);
    t.mFlags = kAudioTimeStampHostTimeValid;
    return t;
}

struct Segment {
    double position;
    UInt32 frames;
    UInt32 offset;
    uint64_t hostTime = 0;
    UInt32 flags = 0;
    bool operator==(const Segment& o) const {
        return position == o.position && frames == o.frames && offset == o.offset;
    }
};
std::ostream& operator<<(std::ostream& out, const Segment& s) {
    return out << "{" << s.position << ", " << s.frames << " frames, offset " << s.offset << "}";
}

// A timeline at 48 kHz on the test host clock (sample s at kHost0 + s / rate), recording its segments.
class SXTimelineTest : public ::testing::Test {
protected:
    void SetUp() override {
        MachTestClock::set(kHost0);
        AudioStreamBasicDescription format;
        format.mSampleRate = kTimelineRate;
        SXTimelineInit(&timeline, format, &SXTimelineTest::record, this);
    }
    void TearDown() override { MachTestClock::useSystemClock(); }

    static void record(void* ref, const AudioTimeStamp* t, UInt32 frames, UInt32 offset, AudioBufferList* list) {
        EXPECT_EQ(list, nullptr);
        static_cast<SXTimelineTest*>(ref)->segments.push_back({t->mSampleTime, frames, offset, t->mHostTime, t->mFlags});
    }
    // One render cycle of `frames` at sample time `sample` (both clocks); the segments it gave.
    std::vector<Segment> render(double sample, UInt32 frames = 64) {
        segments.clear();
        const AudioTimeStamp t = both(sample);
        SXTimelineRender(&timeline, &t, frames, nullptr);
        return segments;
    }

    SXTimeline timeline;
    std::vector<Segment> segments;
};

TEST_F(SXTimelineTest, ANewTimelineIsStoppedAtZeroAndRendersNothing) {
    EXPECT_FALSE(SXTimelineIsStarted(&timeline));
    EXPECT_EQ(SXTimelineTimeAtTime(&timeline, both(5000)), 0);
    EXPECT_TRUE(render(0).empty());
    // A stopped timeline still keeps its render times.
    EXPECT_EQ(timeline.lastRenderTime.load().mSampleTime, 0);
    EXPECT_EQ(timeline.lastRenderFrames.load(), 64u);
    EXPECT_TRUE(render(64, 32).empty());
    EXPECT_EQ(timeline.lastRenderTime.load().mSampleTime, 64);
    EXPECT_EQ(timeline.anchorTime.load().mSampleTime, 0);  // kept once it holds both clocks
}

// Started at an audio time ahead: cycles before it give nothing, the cycle holding it gives the frames from it on.
TEST_F(SXTimelineTest, AStartAheadWaitsForItsCycle) {
    render(0);
    struct Case {
        AudioTimeStamp startAt;
        const char* what;
    };
    for (const Case& c : {Case{both(1000), "both clocks"}, Case{sampleOnly(1000), "sample time"},
                          Case{hostOnly(1000), "host time"}}) {
        SXTimelineInit(&timeline, timeline.format, &SXTimelineTest::record, this);
        render(0);
        SXTimelineStartAtTime(&timeline, c.startAt);
        EXPECT_TRUE(SXTimelineIsStarted(&timeline)) << c.what;
        EXPECT_TRUE(render(0, 512).empty()) << c.what;
        auto s = render(512, 512);
        ASSERT_EQ(s.size(), 1u) << c.what;
        EXPECT_EQ(s[0], (Segment{0, 24, 488})) << c.what;
        EXPECT_NEAR(double(s[0].hostTime), double(hostAt(1000)), 1) << c.what;  // shifted along with the position
        EXPECT_EQ(s[0].flags, UInt32(kAudioTimeStampSampleHostTimeValid));
        EXPECT_EQ(render(1024, 512), (std::vector<Segment>{{24, 512, 0}})) << c.what;
        EXPECT_EQ(SXTimelineTimeAtTime(&timeline, both(1600)), 600) << c.what;
    }
}

TEST_F(SXTimelineTest, StopKeepsThePositionAndAStartResumesFromIt) {
    render(0);
    SXTimelineSetTimeAtTime(&timeline, 0, both(0));
    render(0, 1024);
    render(1024, 1024);
    MachTestClock::set(hostAt(1500));
    SXTimelineStop(&timeline);
    EXPECT_FALSE(SXTimelineIsStarted(&timeline));
    EXPECT_EQ(SXTimelineTimeAtTime(&timeline, both(99999)), 1500);
    EXPECT_TRUE(render(2048).empty());

    SXTimelineStartAtTime(&timeline, both(10000));
    EXPECT_EQ(render(9984), (std::vector<Segment>{{1500, 48, 16}}));
    EXPECT_EQ(SXTimelineTimeAtTime(&timeline, both(10100)), 1600);

    // A second start while started changes nothing.
    SXTimelineStartAtTime(&timeline, both(20000));
    EXPECT_EQ(render(10048), (std::vector<Segment>{{1548, 64, 0}}));
}

TEST_F(SXTimelineTest, ReSeatingMovesThePositionAtOnce) {
    render(0);
    SXTimelineSetTimeAtTime(&timeline, 0, both(0));
    EXPECT_EQ(render(0), (std::vector<Segment>{{0, 64, 0}}));
    SXTimelineSetTimeAtTime(&timeline, 5000, both(2048));
    EXPECT_EQ(render(2048), (std::vector<Segment>{{5000, 64, 0}}));
    // Position 0 ahead of the cycle: the cycle waits for it, as a start does.
    SXTimelineSetTimeAtTime(&timeline, 0, both(4106));
    EXPECT_EQ(render(4096), (std::vector<Segment>{{0, 54, 10}}));
}

TEST_F(SXTimelineTest, ALoopSplitsTheCycleAtItsEnd) {
    render(0);
    SXTimelineSetState(&timeline, 180, 100, 200, both(1000));
    EXPECT_EQ(render(1000), (std::vector<Segment>{{180, 20, 0}, {100, 44, 20}}));
    EXPECT_EQ(SXTimelineTimeAtTime(&timeline, both(1000 - 180 + 230)), 130);
    // Three turns in one long cycle.
    EXPECT_EQ(render(1064, 256),
              (std::vector<Segment>{{144, 56, 0}, {100, 100, 56}, {100, 100, 156}}));
}

// A loop of no length, a start after the end, or an end less than a frame away: every cycle finishes with all its
// frames handed out.
TEST_F(SXTimelineTest, DegenerateLoopsStillFinishTheCycle) {
    struct Case {
        double at;  // audio time of position 150
        UInt32 loopStart, loopEnd;
        std::vector<Segment> expected;
    };
    const Case cases[] = {
        {1000, 100, 100, {{150, 64, 0}}},                 // no length: no loop
        {1000, 300, 200, {{150, 64, 0}}},                 // end before start: no loop
        {999.5, 100, 151, {{150.5, 1, 0}, {100.5, 50, 1}, {150.5, 1, 51}, {100.5, 12, 52}}},  // end half a frame away
    };
    for (const Case& c : cases) {
        SXTimelineInit(&timeline, timeline.format, &SXTimelineTest::record, this);
        render(0);
        SXTimelineSetState(&timeline, 150, c.loopStart, c.loopEnd, both(c.at));
        const auto s = render(1000);
        EXPECT_EQ(s, c.expected) << c.loopStart << "..." << c.loopEnd;
        UInt32 frames = 0;
        for (auto& segment : s) frames += segment.frames;
        EXPECT_EQ(frames, 64u);
    }
}

// More control calls than the ring holds, with no render between: the oldest are dropped, the newest applies.
TEST_F(SXTimelineTest, AnOverflowingRingKeepsTheNewestState) {
    render(0);
    for (int position = 1; position <= 100; ++position) SXTimelineSetTimeAtTime(&timeline, position * 1000, both(0));
    EXPECT_GT(timeline.messageQueue.fillCount.load(), timeline.messageQueue.length - 2 * 152);
    EXPECT_EQ(render(0), (std::vector<Segment>{{100000, 64, 0}}));
    EXPECT_EQ(timeline.messageQueue.fillCount.load(), 0u);
}

TEST_F(SXTimelineTest, CallsWithoutAClockAreRefusedAndTheStateStays) {
    const AudioTimeStamp none{};
    SXTimelineStartAtTime(&timeline, none);
    SXTimelineSetTimeAtTime(&timeline, 10, none);
    SXTimelineSetState(&timeline, 10, 0, 0, none);
    EXPECT_FALSE(SXTimelineIsStarted(&timeline));
    EXPECT_EQ(timeline.messageQueue.fillCount.load(), 0u);

    render(0);
    SXTimelineSetTimeAtTime(&timeline, 0, both(0));
    SXTimelineSetTimeAtTime(&timeline, 7777, none);
    EXPECT_EQ(render(64), (std::vector<Segment>{{64, 64, 0}}));
    EXPECT_EQ(SXTimelineTimeAtTime(&timeline, none), 0);  // no time to say: the stopped position
}

// A start that names only a host time, while no render stamp has ever held both clocks: the cycle cannot be placed.
TEST_F(SXTimelineTest, CyclesThatCannotBePlacedRenderNothing) {
    SXTimelineStartAtTime(&timeline, hostOnly(1000));
    for (double sample = 0; sample < 2048; sample += 512) {
        segments.clear();
        const AudioTimeStamp t = sampleOnly(sample);
        SXTimelineRender(&timeline, &t, 512, nullptr);
        EXPECT_TRUE(segments.empty());
    }
}

TEST_F(SXTimelineTest, ARingWithoutMemoryPostsAndTakesNothing) {
    TPCircularBufferCleanup(&timeline.messageQueue);
    render(0);
    SXTimelineSetTimeAtTime(&timeline, 0, both(0));
    EXPECT_TRUE(SXTimelineIsStarted(&timeline));  // the control side keeps its copies
    EXPECT_TRUE(render(64).empty());
    SXTimelineStop(&timeline);
}

}  // namespace
