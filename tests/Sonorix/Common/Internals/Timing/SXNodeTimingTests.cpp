/*
 * Checks how a node timing translates between positions in seconds and host or sample times, and
 * how several timings start together. The fixture holds the host clock at 100 s and pumps one
 * render cycle, which gives the engine's output node the last render time that the expected values
 * count from. Tests then start, stop or position a timing, move the clock by hand and read the
 * position back. Small test outputs and timings cover a node that has not rendered and the order
 * of calls in a synchronized start.
 */
#include "AVAudioTimeExtension.h"
#include "HostTicks.h"
#include "MachTime.h"
#include "SXNodeTiming.h"
#include "SXOutput.h"
#include "SXToggleable.h"
#include "SonorixEngineFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// One host tick in seconds. Positions pass through whole host ticks, so comparisons allow one or
// two of them for rounding.
constexpr double kTick = 1e-9;

// An output whose render time is the engine's output node's: rendered on every pumped cycle.
class EngineOutput : public SXOutput {
public:
    std::shared_ptr<AVAudioNode> outputNode() const override { return SXManager::engine()->outputNode(); }
};

// An output that never renders.
class SilentOutput : public SXOutput {
public:
    std::shared_ptr<AVAudioNode> outputNode() const override { return node; }
    std::shared_ptr<AVAudioNode> node = AVAudioNode::make();
};

// Records what a synchronized start asks of it, in order.
class RecordingTiming : public SXTiming {
public:
    RecordingTiming(std::vector<std::string>& log, std::string name) : log_(log), name_(std::move(name)) {}
    void start(const std::shared_ptr<AVAudioTime>& at) override {
        startedAt = at;
        log_.push_back(name_ + " start");
    }
    void stop() override {
        startedAt = nullptr;
        log_.push_back(name_ + " stop");
    }
    bool isStarted() const override { return startedAt != nullptr; }
    void setPosition(double position) override {
        // Stopping first writes a stop entry of its own, so one setPosition call leaves two lines
        // in the log.
        stop();
        positionSet = position;
        log_.push_back(name_ + " position");
    }
    double position(const std::shared_ptr<AVAudioTime>&) const override { return positionSet; }
    std::shared_ptr<AVAudioTime> audioTime(double) const override { return nullptr; }
    void prepare() override { log_.push_back(name_ + " prepare"); }

    std::shared_ptr<AVAudioTime> startedAt;
    double positionSet = 0;

private:
    // Shared by the timings of one test and not owned: the vector has to outlive them, and its
    // entries show the order of calls across them.
    std::vector<std::string>& log_;
    std::string name_;
};

// A toggleable whose state is a flag.
class Switch : public SXToggleable {
public:
    bool isStarted() const override { return on; }
    void start() override { on = true; }
    void stop() override { on = false; }
    bool on = false;
};

}  // namespace

// The engine runs on a null device pumped by hand, under a host clock that moves only when told.
class SXNodeTimingTest : public SonorixEngineFixture {
protected:
    void SetUp() override {
        SonorixEngineFixture::SetUp();
        // The clock is set before the pump, because the pumped cycle takes its host time from it.
        MachTestClock::set(100 * kSecond);
        SXManager::setOutput(nullptr);
        SXManager::start();
        device()->pump(1);  // the output node's last render time: host 100 s, sample 0
        output = std::make_shared<EngineOutput>();
        timing = SXNodeTiming::make(output);
    }
    void TearDown() override {
        // The test clock is global, so the system clock is put back for whatever runs next.
        MachTestClock::useSystemClock();
        SonorixEngineFixture::TearDown();
    }
    static double ioBuffer() { return session()->ioBufferDuration(); }

    std::shared_ptr<EngineOutput> output;
    std::shared_ptr<SXNodeTiming> timing;
};

TEST_F(SXNodeTimingTest, PositionsAndAudioTimesAcrossStartStopAndSetPosition) {
    auto lastRender = SXManager::engine()->outputNode()->lastRenderTime();
    ASSERT_TRUE(lastRender);
    ASSERT_EQ(lastRender->hostTime(), 100 * kSecond);

    // Each step acts, then the clock stands at `now` seconds and the position is read there.
    struct Step {
        const char* label;
        std::function<void(SXNodeTiming&)> act;
        double now;
        bool started;
        double position;
    } steps[] = {
        {"fresh", [](SXNodeTiming&) {}, 100, false, 0},
        {"set position 3", [](SXNodeTiming& t) { t.setPosition(3); }, 101, false, 3},
        // Started at 102 s, position 3 passes there; one second on it stands at 4.
        {"start at 102 s", [](SXNodeTiming& t) { t.start(AVAudioTime::make(uint64_t(102 * kSecond))); }, 103, true, 4},
        {"start again does nothing", [](SXNodeTiming& t) { t.start(AVAudioTime::make(uint64_t(200 * kSecond))); }, 104,
         true, 5},
        {"stop keeps the reached position", [](SXNodeTiming& t) { t.stop(); }, 110, false, 5},
        {"stop again changes nothing", [](SXNodeTiming& t) { t.stop(); }, 111, false, 5},
        {"current time written", [](SXNodeTiming& t) { t.setCurrentTime(7); }, 112, false, 7},
        // A start without a time counts from 0 at the next cycle, whatever the idle position.
        {"start without a time", [](SXNodeTiming& t) { t.start(); }, 112.5, true, 12.5 - ioBuffer()},
        {"set position while started stops", [](SXNodeTiming& t) { t.setPosition(1); }, 113, false, 1},
    };
    // The steps share one timing, so each begins in the state the one before left behind.
    for (const auto& s : steps) {
        s.act(*timing);
        // The clock moves after the action, so an action runs at the previous step's time. The
        // first stop therefore happens at 104 s, where the position is 3 + (104 - 102) = 5, and it
        // still reads 5 at 110 s. The start without a time takes the last render at 100 s plus one
        // I/O buffer, which at 112.5 s gives 12.5 s less that buffer.
        MachTestClock::set(uint64_t(s.now * kSecond));
        EXPECT_EQ(timing->isStarted(), s.started) << s.label;
        EXPECT_EQ(timing->isNotStarted(), !s.started) << s.label;
        EXPECT_NEAR(timing->position(nullptr), s.position, 2 * kTick) << s.label;
        EXPECT_NEAR(timing->currentTime(), s.position, 2 * kTick) << s.label;
        EXPECT_EQ(timing->baseTime() != nullptr, s.started) << s.label;
    }
}

TEST_F(SXNodeTimingTest, StartAtATimeWithBothFieldsMakesThatTimeTheIdlePosition) {
    timing->setPosition(3);
    auto t = AVAudioTime::make(uint64_t(105 * kSecond), int64_t(5 * 44100), 44100.0);
    timing->start(t);
    EXPECT_NEAR(timing->position(t), 3, kTick);
    auto back = timing->audioTime(3);
    ASSERT_TRUE(back);
    EXPECT_NEAR(double(back->hostTime()), double(t->hostTime()), 1);
    EXPECT_EQ(back->sampleTime(), t->sampleTime());
    // Sample-only times are read against the completed base time.
    EXPECT_NEAR(timing->position(AVAudioTime::make(int64_t(6 * 44100), 44100.0)), 4, 1e-6);
}

TEST_F(SXNodeTimingTest, AHostOnlyStartTimeIsCompletedFromTheLastRender) {
    timing->start(AVAudioTime::make(uint64_t(101 * kSecond)));
    auto base = timing->baseTime();
    ASSERT_TRUE(base);
    EXPECT_TRUE(base->isSampleTimeValid());
    EXPECT_EQ(base->sampleTime(), 44100);  // one second after the render at sample 0
    EXPECT_EQ(timing->audioTime(1)->sampleTime(), 88200);
}

TEST_F(SXNodeTimingTest, StoppedTimingHasNoAudioTimeAndItsIdlePositionAtAnyTime) {
    timing->setPosition(3);
    EXPECT_EQ(timing->audioTime(3), nullptr);
    // A host time, a sample time at another rate and a default-made time: none of them matters
    // while the timing is stopped.
    for (auto time : {AVAudioTime::make(uint64_t(0)), AVAudioTime::make(int64_t(99), 48000.0),
                      std::make_shared<AVAudioTime>()})
        EXPECT_EQ(timing->position(time), 3);
}

TEST_F(SXNodeTimingTest, CannotStartWithoutARenderedNode) {
    auto silent = std::make_shared<SilentOutput>();
    auto unrendered = SXNodeTiming::make(silent);
    // The silent node has no last render time to relate the start to, so the timing stays stopped.
    unrendered->start(AVAudioTime::make(uint64_t(101 * kSecond)));
    EXPECT_FALSE(unrendered->isStarted());

    // The timing does not keep its output alive, so with no other owner node() gives null and
    // start has nothing to work with.
    auto gone = SXNodeTiming::make(std::make_shared<EngineOutput>());  // its node is freed at once
    gone->start();
    EXPECT_FALSE(gone->isStarted());
    EXPECT_EQ(gone->node(), nullptr);
}

TEST_F(SXNodeTimingTest, SyncStartStopsPositionsPreparesThenStartsAllAtOneTime) {
    std::vector<std::string> log;
    auto a = std::make_shared<RecordingTiming>(log, "a");
    auto b = std::make_shared<RecordingTiming>(log, "b");
    auto startTime = SXTiming::syncStart({a, b}, 2.5);
    // Each timing logs two stops, one from syncStart and one from inside setPosition. Neither is
    // started until both are positioned and prepared.
    EXPECT_EQ(log, (std::vector<std::string>{"a stop", "a stop", "a position", "a prepare", "b stop", "b stop",
                                             "b position", "b prepare", "a start", "b start"}));
    ASSERT_TRUE(startTime);
    EXPECT_EQ(a->startedAt, startTime);
    EXPECT_EQ(b->startedAt, startTime);
    EXPECT_EQ(a->positionSet, 2.5);
    // The output's last render moved by one I/O buffer.
    EXPECT_NEAR(AVAudioTimeExtension::toSeconds(*startTime, 100 * kSecond), ioBuffer(), 2 * kTick);
    // The last render was at sample 0, so the start sample is the buffer length alone, cut to
    // whole samples.
    EXPECT_EQ(startTime->sampleTime(), int64_t(ioBuffer() * 44100));
}

TEST_F(SXNodeTimingTest, SyncStartOfNothingStillGivesTheStartTime) {
    auto startTime = SXTiming::syncStart({}, 0);
    ASSERT_TRUE(startTime);
    EXPECT_TRUE(startTime->isHostTimeValid());
}

TEST_F(SXNodeTimingTest, SyncStartBeforeAnyRenderCountsFromNow) {
    // The reset drops the engine that SetUp rendered, so there is no sample time to build on and
    // the start time is the host clock's 7 s plus one I/O buffer.
    SXManager::resetForTesting();
    MachTestClock::set(7 * kSecond);
    auto startTime = SXTiming::syncStart({}, 0);
    EXPECT_FALSE(startTime->isSampleTimeValid());
    EXPECT_NEAR(AVAudioTimeExtension::toSeconds(*startTime, 7 * kSecond), session()->ioBufferDuration(), 2 * kTick);
}

TEST_F(SXNodeTimingTest, SynchronizeWithStartsInStepWithARunningTiming) {
    auto leader = SXNodeTiming::make(output);
    leader->setPosition(10);
    leader->start(AVAudioTime::make(uint64_t(101 * kSecond)));
    timing->setPosition(99);
    timing->start(AVAudioTime::make(uint64_t(101 * kSecond)));

    auto at = AVAudioTime::make(uint64_t(103 * kSecond));
    // The leader passed 10 at 101 s, so at 103 s it stands at 10 + 2 = 12. The follower takes that
    // value, and its own count from 99 is dropped.
    timing->synchronizeWith(leader, at);
    EXPECT_TRUE(timing->isStarted());
    EXPECT_NEAR(timing->position(at), 12, 2 * kTick);
    MachTestClock::set(104 * kSecond);
    EXPECT_NEAR(timing->currentTime(), leader->currentTime(), 2 * kTick);
}

TEST_F(SXNodeTimingTest, SynchronizeWithAStoppedTimingStopsAndStaysStopped) {
    auto leader = SXNodeTiming::make(output);
    timing->start(AVAudioTime::make(uint64_t(101 * kSecond)));
    MachTestClock::set(102 * kSecond);
    // Started at 101 s from position 0, the timing has reached 1 at 102 s. It keeps that as its
    // idle time instead of taking the leader's 0.
    timing->synchronizeWith(leader, nullptr);
    EXPECT_FALSE(timing->isStarted());
    EXPECT_NEAR(timing->idleTime(), 1, 2 * kTick);
}

TEST(SXToggleableTest, BypassedIsTheOppositeOfStarted) {
    Switch toggle;
    for (bool on : {true, false}) {
        toggle.on = on;
        // Switch leaves isBypassed to the base class, which derives it from the overridden
        // isStarted.
        EXPECT_EQ(toggle.isBypassed(), !on);
    }
}
