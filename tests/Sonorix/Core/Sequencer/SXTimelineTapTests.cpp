/*
 * Checks how SXTimelineTap and SXRenderTap hook into a unit's rendering: when their blocks run,
 * what positions they see, and what happens when a tap is refused or released. Most tests attach a
 * tap to an allocated sine unit and render it directly with chosen sample times. A timeline tap
 * calls its block only once its timeline has been started, whereas a render tap needs no start.
 * The last test releases taps while another thread is rendering their unit.
 */
#include "SXTimelineTap.h"

#include "AVAudioNode.h"
#include "DirectUnitRender.h"
#include "DispatchQueue.h"
#include "TestAudioUnits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace TestAudioUnits;

namespace {

// Registers the test units before instantiating, so that the description can be resolved, and
// allocates render resources so that the unit can be rendered directly.
std::shared_ptr<SineUnit> allocatedSine() {
    registerAll();
    auto unit = std::dynamic_pointer_cast<SineUnit>(AUAudioUnit::instantiate(sineDescription()));
    unit->allocateRenderResources();
    return unit;
}

// Flags only the sample time as valid, so code that honours the flags ignores the host time and
// the other fields.
AudioTimeStamp atSample(double sample) {
    AudioTimeStamp t;
    t.mSampleTime = sample;
    t.mFlags = kAudioTimeStampSampleTimeValid;
    return t;
}

// The block sees the unit's render count: one behind after the unit rendered, equal before it.
TEST(SXTimelineTap, TheBlockRunsAfterTheUnitRendersOrBeforeWithPreRender) {
    auto unit = allocatedSine();
    struct Seen {
        uint64_t rendersSoFar;
        double position;
        UInt32 offset, frames;
    };
    // Declared before the tap because the block writes to it by reference; locals are destroyed in
    // reverse order, so it outlives the tap.
    std::vector<Seen> seen;
    auto tap = SXTimelineTap::makeWithAudioUnit(
        unit, [&](SXTimeline*, const AudioTimeStamp* t, UInt32 offset, UInt32 frames, AudioBufferList* list) {
            EXPECT_EQ(list, nullptr);
            seen.push_back({unit->renderCount.load(), t->mSampleTime, offset, frames});
        });
    ASSERT_TRUE(tap);
    EXPECT_FALSE(tap->preRender());
    EXPECT_EQ(tap->asbd().mSampleRate, (*unit->outputBusses())[0]->format().sampleRate());
    DirectUnitRender render{unit};
    // Puts timeline position 0 at sample 1000, so the renders at 1000 and 1064 reach the block as
    // positions 0 and 64.
    SXTimelineSetTimeAtTime(tap->timeline(), 0, atSample(1000));
    render(1000, 64);
    tap->setPreRender(true);
    EXPECT_TRUE(tap->preRender());
    render(1064, 64);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].rendersSoFar, 1u);  // after the first render
    EXPECT_EQ(seen[0].position, 0);
    EXPECT_EQ(seen[0].frames, 64u);
    // The same count as in the first call, but now because the second render has not happened yet;
    // a block run afterwards would have seen 2.
    EXPECT_EQ(seen[1].rendersSoFar, 1u);  // before the second
    EXPECT_EQ(seen[1].position, 64);
}

TEST(SXTimelineTap, ANeverStartedTapCallsNothingButKeepsTheRenderTime) {
    auto unit = allocatedSine();
    int calls = 0;
    auto tap = SXTimelineTap::makeWithAudioUnit(unit, [&](SXTimeline*, const AudioTimeStamp*, UInt32, UInt32,
                                                          AudioBufferList*) { ++calls; });
    DirectUnitRender render{unit};
    render(0, 64);
    render(64, 32);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(SXTimelineIsStarted(tap->timeline()));
    // The time kept is the start of the latest render, 64, and the frame count is that render's
    // own 32, not the sum of 96.
    EXPECT_EQ(tap->timeline()->lastRenderTime.load().mSampleTime, 64);
    EXPECT_EQ(tap->timeline()->lastRenderFrames.load(), 32u);
}

TEST(SXTimelineTap, ObjectsWithoutAnAudioUnitGiveNoTap) {
    auto plain = AVAudioNode::make();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(SXTimelineTap::makeWithNode(plain, nullptr));
    EXPECT_FALSE(SXTimelineTap::makeWithNode(nullptr, nullptr));
    EXPECT_FALSE(SXRenderTap::makeWithNode(plain, nullptr));
    EXPECT_FALSE(SXRenderTap::makeWithAudioUnit(nullptr, nullptr));
    EXPECT_FALSE(SXTimelineTap::makeWithAudioUnit(nullptr, nullptr));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("AVAudioNode doesn't have an accessible audioUnit, can't set render notify!"), std::string::npos);
    EXPECT_NE(log.find("nil doesn't have an accessible audioUnit, can't set render notify!"), std::string::npos);
    // The line break at the end keeps this from matching the longer message checked above, which
    // goes on after the same words.
    EXPECT_NE(log.find("AVAudioNode doesn't have an accessible audioUnit\n"), std::string::npos);
    EXPECT_NE(log.find("SXRenderTap.initWithAudioUnit needs an audio unit"), std::string::npos);
    EXPECT_NE(log.find("SXTimingTap initWithAudioUnit get kAudioUnitProperty_StreamFormat status = -50"),
              std::string::npos);
}

TEST(SXRenderTap, ATapWithoutABlockIsMadeAndDoesNothing) {
    auto unit = allocatedSine();
    testing::internal::CaptureStderr();
    // A missing block only causes a log message, while a missing unit gives no tap at all.
    auto tap = SXRenderTap::makeWithAudioUnit(unit, nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("SXRenderTap.initWithAudioUnit - no render notify block!"),
              std::string::npos);
    ASSERT_TRUE(tap);
    EXPECT_EQ(tap->audioUnit(), unit);
    EXPECT_EQ(DirectUnitRender{unit}(0, 64), noErr);
}

// Released, the tap stops being called at once; its block lives on for 0.2 s and is dropped on the main queue.
TEST(SXRenderTap, TheBlockOutlivesTheTapByTheGracePeriodOnTheMainQueue) {
    DispatchTestClock clock;
    // Runs work left over from earlier tests, so that the later drains concern this tap's block.
    DispatchQueue::main().drain();
    auto unit = allocatedSine();
    auto sentinel = std::make_shared<int>(0);
    std::weak_ptr<int> watch = sentinel;
    auto tap = SXRenderTap::makeWithAudioUnit(
        unit, [sentinel](AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32, AudioBufferList*) {
            ++*sentinel;
        });
    // The block now holds the only strong reference, so the weak pointer expires exactly when the
    // block is destroyed.
    sentinel.reset();
    DirectUnitRender render{unit};
    render(0, 64);
    EXPECT_EQ(*watch.lock(), 2);  // before and after
    tap.reset();
    render(64, 64);
    EXPECT_EQ(*watch.lock(), 2);
    // The drop is already scheduled but not yet due, so draining the queue must leave the block
    // alive.
    DispatchQueue::main().drain();
    EXPECT_FALSE(watch.expired());
    clock.advance(0.19);
    DispatchQueue::main().drain();
    EXPECT_FALSE(watch.expired());
    // Brings the clock to 0.21 s after the release, past the 0.2 s that 0.19 s had not yet
    // reached.
    clock.advance(0.02);
    DispatchQueue::main().drain();
    EXPECT_TRUE(watch.expired());
}

// Taps come and go while another thread renders the unit and their timelines run: nothing touches a tap's storage
// once it has gone (the sanitizer builds check the memory and the threads).
TEST(SXTimelineTapThread, TapsReleasedWhileTheUnitRendersElsewhere) {
    auto unit = allocatedSine();
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> segments{0};
    std::thread renderer([&] {
        DirectUnitRender render{unit};
        for (double t = 0; !stop; t += 64) render(t, 64);
    });
    for (int round = 0; round < 200; ++round) {
        // The tap is local to the round, so it is released at the closing brace, possibly in the
        // middle of a render on the other thread.
        auto tap = SXTimelineTap::makeWithAudioUnit(
            unit, [&](SXTimeline* timeline, const AudioTimeStamp*, UInt32, UInt32 frames, AudioBufferList*) {
                segments += frames + timeline->_loopEnd;  // reads the tap's own storage
            });
        ASSERT_TRUE(tap);
        // Alternates between running before and after the unit's render, so that releases meet
        // both orders.
        tap->setPreRender(round % 2 == 0);
        // Without a start the block would not be called and the tap's storage would not be read
        // from it.
        SXTimelineSetTimeAtTime(tap->timeline(), 0, atSample(0));
        std::this_thread::yield();
    }
    stop = true;
    renderer.join();
    DispatchQueue::main().drain();
    // The frame count is only reported, since a round may end before the renderer gets to its tap.
    SUCCEED() << segments.load() << " frames rendered on taps";
}

}  // namespace
