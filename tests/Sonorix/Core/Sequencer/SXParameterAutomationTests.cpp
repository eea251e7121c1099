/*
 * Checks at which frames, and with which values, SXParameterAutomation delivers its points to an
 * audio unit. The fixture plays a recording unit in an offline rig and attaches the automation to
 * that same unit, so a test adds points, starts the automation, renders, and then reads the event
 * times from the recorder. Two tests do without the fixture: one has no unit at all, the other
 * renders on a second thread while the main thread starts and stops the automation.
 */
#include "SXParameterAutomation.h"

#include "OfflineChainRig.h"
#include "SonorixEngineFixture.h"
#include "TestAudioUnits.h"

#include "DirectUnitRender.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace TestAudioUnits;

namespace {

// An automation on a unit that records the events it is handed, rendered offline in 512-frame cycles.
class SXParameterAutomationTest : public SonorixEngineFixture {
protected:
    void SetUp() override {
        SonorixEngineFixture::SetUp();
        registerAll();
        // The handler fills node through a reference and the next statement dereferences it, so
        // the setup depends on the handler having run by the time instantiate returns.
        AVAudioUnit::instantiate(recorderDescription(), 0,
                                 [&](std::shared_ptr<AVAudioUnit> u, std::exception_ptr) { node = u; });
        recorder = std::dynamic_pointer_cast<RecorderUnit>(node->auAudioUnit());
        rig = std::make_unique<OfflineChainRig>();
        rig->play(std::make_shared<SXNode>(node, false));
        automation = std::make_unique<SXParameterAutomation>(recorder, node);
    }
    void TearDown() override {
        // The automation goes first, while the node, the unit and the rig still exist; those are
        // released only with the fixture object.
        automation.reset();
        SonorixEngineFixture::TearDown();
    }
    // The frames (sample times) at which the recorder got its parameter events.
    std::vector<int64_t> eventTimes() const {
        std::vector<int64_t> times;
        for (auto& r : recorder->records()) times.push_back(r.sampleTime);
        return times;
    }
    static std::shared_ptr<AVAudioTime> at(int64_t sample) { return AVAudioTime::make(sample, 44100.0); }

    std::shared_ptr<AVAudioUnit> node;
    std::shared_ptr<RecorderUnit> recorder;
    std::unique_ptr<OfflineChainRig> rig;
    std::unique_ptr<SXParameterAutomation> automation;
};

TEST_F(SXParameterAutomationTest, PointsFireAtTheirFramesInTheRightCycles) {
    automation->addPoint(0, 0.25f, 0, 0, 0);
    automation->addPoint(0, 0.5f, 100, 0, 0);
    // Frame 600 lies in the second 512-frame cycle, at offset 88; the points at 0 and 100 share
    // the first.
    automation->addPoint(0, 0.75f, 600, 0, 0);
    testing::internal::CaptureStderr();
    automation->startAutomationAt(at(0), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("starting automation at time 0, lastRenderTime 0.000000, duration 0"),
              std::string::npos);
    auto out = rig->render(1024);
    EXPECT_EQ(eventTimes(), (std::vector<int64_t>{0, 100, 600}));
    // The output follows the parameter, so frame 99 still carries the first value and frame 100 is
    // the first with the second.
    EXPECT_EQ(out[99], 0.25f);
    EXPECT_EQ(out[100], 0.5f);
    EXPECT_EQ(out[600], 0.75f);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(automation->point(i).triggered);
    rig->render(1024);
    EXPECT_EQ(recorder->records().size(), 3u);  // each fires once
}

// Points whose time has passed fire at once; so do immediate ones.
TEST_F(SXParameterAutomationTest, LateAndImmediatePointsFireAtTheFirstFrame) {
    // Moves rendering on to frame 1024, so the next cycle covers 1024 to 1535: position 300 is
    // past and 1030 is six frames in.
    rig->render(1024);
    automation->addPoint(0, 0.5f, 300, 0, 0);
    automation->addPoint(0, 0.6f, AUEventSampleTimeImmediate, 0, 0);
    automation->addPoint(0, 0.7f, 1030, 0, 0);
    automation->startAutomationAt(at(0), nullptr);  // offline: position 0 is the start of rendering
    rig->render(512);
    EXPECT_EQ(eventTimes(), (std::vector<int64_t>{1024, 1024, 1030}));
}

// Started inside a cycle, the points of that cycle fire where their positions lie, not at the cycle's start.
TEST_F(SXParameterAutomationTest, AStartInsideACycleKeepsPointsOnTheirFrames) {
    automation->addPoint(0, 0.5f, 0, 0, 0);
    automation->addPoint(0, 0.6f, 10, 0, 0);
    automation->startAutomationAt(at(100), nullptr);
    rig->render(512);
    EXPECT_EQ(eventTimes(), (std::vector<int64_t>{100, 110}));
}

TEST_F(SXParameterAutomationTest, TheListHolds2047Points) {
    for (int i = 0; i < 2046; ++i) automation->addPoint(0, 0, 100000 + i, 0, 0);
    testing::internal::CaptureStderr();
    // Takes the last free slot, index 2046. Each argument has a different value, so swapped fields
    // would show in the checks below.
    automation->addPoint(1, 0.5f, 7, 3, 16);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(automation->numberOfPoints(), 2047);
    const AutomationPoint last = automation->point(2046);
    EXPECT_EQ(last.address, 1u);
    EXPECT_EQ(last.value, 0.5f);
    EXPECT_EQ(last.sampleTime, 7);
    EXPECT_EQ(last.anchorTime, 3);
    EXPECT_EQ(last.rampDuration, 16u);
    EXPECT_FALSE(last.triggered);
    testing::internal::CaptureStderr();
    // The list is full, so this point is dropped with a message and the last slot keeps address 1
    // instead of 2.
    automation->addPoint(AutomationPoint{2, 1, 8, 0, 0, false});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Max number of points was reached.\n");
    EXPECT_EQ(automation->numberOfPoints(), 2047);
    EXPECT_EQ(automation->point(2046).address, 1u);
}

TEST_F(SXParameterAutomationTest, ValidatingMovesOnlyLatePoints) {
    for (AUEventSampleTime t : {AUEventSampleTime(300), AUEventSampleTime(0), AUEventSampleTimeImmediate, AUEventSampleTime(700)})
        automation->addPoint(0, 1, t, 0, 0);
    testing::internal::CaptureStderr();
    // With a limit of 500, the point at 300 is raised and 700 stays. Time 0 is below the limit too
    // but keeps its value, as does the immediate marker.
    automation->validatePoints(at(500));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "→→→ Adjusted late point's time to 500.000000 was 300\n");
    EXPECT_EQ(automation->point(0).sampleTime, 500);
    EXPECT_EQ(automation->point(1).sampleTime, 0);
    EXPECT_EQ(automation->point(2).sampleTime, AUEventSampleTimeImmediate);
    EXPECT_EQ(automation->point(3).sampleTime, 700);
}

TEST_F(SXParameterAutomationTest, StartingTwiceIsRefusedAndStoppingClears) {
    automation->addPoint(0, 1, 5000, 0, 0);
    automation->stopAutomation();  // idle: only clears
    EXPECT_EQ(automation->numberOfPoints(), 0);
    EXPECT_FALSE(SXTimelineIsStarted(automation->tap()->timeline()));
    // The automation's tap runs ahead of the unit's render, so a point can still reach the unit in
    // the cycle it belongs to.
    EXPECT_TRUE(automation->tap()->preRender());

    automation->addPoint(0, 1, 5000, 0, 0);
    // A null start time anchors the timeline at sample 0. The refused second start below must
    // leave that anchor alone, not move it to 100.
    automation->startAutomationAt(nullptr, at(88200));
    EXPECT_EQ(automation->endTime(), 88200);
    testing::internal::CaptureStderr();
    automation->startAutomationAt(at(100), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "startAutomationAt() Timeline is already running\n");
    EXPECT_EQ(automation->anchorTime()->sampleTime(), 0);
    rig->render(1024);
    automation->stopAutomation();
    EXPECT_FALSE(SXTimelineIsStarted(automation->tap()->timeline()));
    EXPECT_EQ(automation->numberOfPoints(), 0);
    // The 1024 frames were two cycles, beginning at 0 and 512; the last render time is the start
    // of the latest cycle, not its end.
    EXPECT_EQ(automation->lastRenderTime(), 512);
    // These frames run from 1024 to 9215 and so pass position 5000, where the point would fire if
    // stopping had left it in the list.
    rig->render(8192);
    EXPECT_TRUE(recorder->records().empty());
}

// With no tap (a node without a unit) the automation keeps points but never touches a timeline.
TEST(SXParameterAutomationAlone, WithoutATapStartAndStopDoNothing) {
    testing::internal::CaptureStderr();
    SXParameterAutomation automation(nullptr, nullptr);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(automation.tap());
    automation.addPoint(0, 1, 0, 0, 0);
    automation.startAutomationAt(nullptr, nullptr);
    EXPECT_FALSE(automation.anchorTime());
    automation.stopAutomation();
    EXPECT_EQ(automation.numberOfPoints(), 0);
}

// Runs start, fill and stop (which empties the list) while another thread renders the unit: every event that
// reaches the unit is one of the points as added, never a slot caught half-cleared.
TEST(SXParameterAutomationThread, StoppingWhileTheUnitRendersNeverFiresAClearedPoint) {
    registerAll();
    auto recorder = std::dynamic_pointer_cast<RecorderUnit>(AUAudioUnit::instantiate(recorderDescription()));
    recorder->allocateRenderResources();
    auto node = AVAudioUnit::make(recorder);
    auto automation = std::make_unique<SXParameterAutomation>(recorder, node);
    std::atomic<bool> stop{false};
    std::thread renderer([&] {
        DirectUnitRender render{recorder};
        for (double t = 0; !stop; t += 64) render(t, 64);
    });
    testing::internal::CaptureStderr();
    for (int round = 0; round < 300; ++round) {
        // The positions 0 to 304 span five 64-frame cycles, so a stop can fall between points. All
        // share the value 0.5, which makes any other recorded value an error.
        for (int i = 0; i < 20; ++i) automation->addPoint(0, 0.5f, 16 * i, 0, 0);
        automation->startAutomationAt(nullptr, nullptr);
        std::this_thread::yield();
        automation->stopAutomation();
    }
    // Destroyed while the renderer is still running, so the release is exercised against live
    // rendering as well.
    automation.reset();
    testing::internal::GetCapturedStderr();
    stop = true;
    // The records are read only after the join, since the render thread adds to them until then.
    // Their number is not checked: it depends on how the threads were scheduled.
    renderer.join();
    for (const auto& r : recorder->records()) {
        ASSERT_EQ(r.type, AURenderEventType::ParameterRamp);
        ASSERT_EQ(r.value, 0.5f);
    }
}

}  // namespace
