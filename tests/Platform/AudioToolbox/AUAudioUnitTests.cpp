#include "AUAudioUnit.h"
#include "MusicDevice.h"
#include "OSStatusError.h"
#include "TestAudioUnits.h"
#include "WaitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

using namespace TestAudioUnits;

namespace {

// Renders a unit directly, as a host does, into its own buffers.
struct DirectHost {
    explicit DirectHost(std::shared_ptr<AUAudioUnit> u, uint32_t maxFrames = 4096)
        : unit(std::move(u)), left(maxFrames), right(maxFrames), list(2) {}

    OSStatus render(int64_t sampleTime, uint32_t frames) {
        AudioBufferList* l = list.list();
        l->mNumberBuffers = 2;
        l->mBuffers[0] = {1, frames * 4, left.data()};
        l->mBuffers[1] = {1, frames * 4, right.data()};
        AudioTimeStamp ts;
        ts.mSampleTime = double(sampleTime);
        ts.mFlags = kAudioTimeStampSampleTimeValid;
        AudioUnitRenderActionFlags flags = 0;
        AURenderPullInputBlock silence = [](AudioUnitRenderActionFlags*, const AudioTimeStamp*, AUAudioFrameCount f,
                                            int64_t, AudioBufferList* in) {
            for (UInt32 b = 0; b < in->mNumberBuffers; ++b)
                if (in->mBuffers[b].mData) std::fill_n(static_cast<float*>(in->mBuffers[b].mData), f, 0.0f);
            return noErr;
        };
        return unit->renderBlock()(&flags, &ts, frames, 0, l, silence);
    }

    std::shared_ptr<AUAudioUnit> unit;
    std::vector<float> left, right;
    AudioBufferListStorage list;
};

class AUAudioUnitTest : public ::testing::Test {
protected:
    void SetUp() override { registerAll(); }
    std::shared_ptr<RecorderUnit> recorder() {
        auto unit = std::dynamic_pointer_cast<RecorderUnit>(AUAudioUnit::instantiate(recorderDescription()));
        unit->allocateRenderResources();
        return unit;
    }
};

TEST_F(AUAudioUnitTest, InstantiationCompletesBeforeReturningAndNamesTheUnit) {
    bool completed = false;
    AUAudioUnit::instantiate(sineDescription(), 0, [&](std::shared_ptr<AUAudioUnit> unit, std::exception_ptr error) {
        completed = true;
        ASSERT_TRUE(unit);
        EXPECT_FALSE(error);
        EXPECT_EQ(unit->audioUnitName(), "Sine");
        EXPECT_EQ(unit->manufacturerName(), "Test");
        EXPECT_EQ(unit->componentVersion(), 1u);
        EXPECT_TRUE(unit->componentDescription().sameComponent(sineDescription()));
        EXPECT_NE(dynamic_cast<SineUnit*>(unit.get()), nullptr);
    });
    EXPECT_TRUE(completed);

    // Registering again (every node construction does) is accepted and keeps working.
    registerAll();
    EXPECT_TRUE(AUAudioUnit::instantiate(sineDescription()));
}

TEST_F(AUAudioUnitTest, AnUnknownDescriptionCompletesWithAnError) {
    AudioComponentDescription unknown{kAudioUnitType_Effect, fourCharCode("none"), fourCharCode("Test"), 0, 0};
    bool completed = false;
    AUAudioUnit::instantiate(unknown, 0, [&](std::shared_ptr<AUAudioUnit> unit, std::exception_ptr error) {
        completed = true;
        EXPECT_FALSE(unit);
        ASSERT_TRUE(error);
        EXPECT_THROW(std::rethrow_exception(error), OSStatusError);
    });
    EXPECT_TRUE(completed);
}

TEST_F(AUAudioUnitTest, RenderBlockRefusesUnallocatedUnitsAndTooManyFrames) {
    auto unit = AUAudioUnit::instantiate(sineDescription());
    DirectHost host(unit, 1024);
    EXPECT_EQ(host.render(0, 64), kAudioUnitErr_Uninitialized);

    unit->setMaximumFramesToRender(256);
    unit->allocateRenderResources();
    EXPECT_TRUE(unit->renderResourcesAllocated());
    EXPECT_EQ(host.render(0, 256), noErr);
    EXPECT_EQ(host.render(0, 257), kAudioUnitErr_TooManyFramesToProcess);

    unit->deallocateRenderResources();
    EXPECT_EQ(host.render(0, 64), kAudioUnitErr_Uninitialized);
}

TEST_F(AUAudioUnitTest, ScheduledEventsSplitTheCycleAtTheirSampleTimes) {
    auto unit = recorder();
    DirectHost host(unit);
    auto schedule = unit->scheduleParameterBlock();
    // Out of time order on purpose; equal times keep the order they were scheduled in.
    MusicDeviceMIDIEvent(unit->audioUnit(), 0x90, 60, 127, 20);
    schedule(AUEventSampleTimeImmediate + 10, 0, 0, 0.5f);
    schedule(AUEventSampleTimeImmediate + 20, 0, 0, 0.25f);
    schedule(1100, 32, 0, 0.75f);  // an absolute time in the next cycle

    ASSERT_EQ(host.render(1000, 64), noErr);
    auto records = unit->records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].sampleTime, 1010);
    EXPECT_EQ(records[0].type, AURenderEventType::ParameterRamp);
    EXPECT_EQ(records[1].sampleTime, 1020);
    EXPECT_EQ(records[1].type, AURenderEventType::MIDI);
    EXPECT_EQ(records[2].sampleTime, 1020);
    EXPECT_FLOAT_EQ(records[2].value, 0.25f);
    EXPECT_FLOAT_EQ(host.left[9], 0.0f);
    EXPECT_FLOAT_EQ(host.left[10], 0.5f);
    EXPECT_FLOAT_EQ(host.left[19], 0.5f);
    EXPECT_FLOAT_EQ(host.left[20], 0.25f);  // the note-on then the later-scheduled parameter, both at 20
    EXPECT_FLOAT_EQ(host.right[63], 0.25f);

    ASSERT_EQ(host.render(1064, 64), noErr);
    records = unit->records();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[3].sampleTime, 1100);
    EXPECT_EQ(records[3].cycleStart, 1064);
    EXPECT_EQ(records[3].ramp, 32u);
    EXPECT_FLOAT_EQ(host.left[35], 0.25f);
    EXPECT_FLOAT_EQ(host.left[36], 0.75f);
}

TEST_F(AUAudioUnitTest, EventsQueuedBeforeARenderCallLandInThatCallInCallOrder) {
    // As a unit that handles its host's events and then renders inner units: what it queues for them
    // reaches their very next render.
    auto unit = recorder();
    DirectHost host(unit);
    for (uint8_t note = 40; note < 44; ++note) MusicDeviceMIDIEvent(unit->audioUnit(), 0x80, note, 0, 5);
    ASSERT_EQ(host.render(0, 32), noErr);
    auto records = unit->records();
    ASSERT_EQ(records.size(), 4u);
    for (uint8_t i = 0; i < 4; ++i) {
        EXPECT_EQ(records[i].data[1], 40 + i);
        EXPECT_EQ(records[i].sampleTime, 5);
    }
}

// The units are sized as an instrument's samplers are, and each gets a hold's release and then a panic: 128
// note-offs each, which may both be waiting before the render thread comes round.
TEST_F(AUAudioUnitTest, APanicBurstToADozenUnitsRenderingOnAnotherThreadIsTakenWhole) {
    std::vector<std::shared_ptr<RecorderUnit>> units;
    for (int i = 0; i < 12; ++i) {
        units.push_back(
            std::make_shared<RecorderUnit>(recorderDescription(), 0, AUAudioUnit::kNoteScheduledEventCapacity));
        units.back()->allocateRenderResources();
    }
    std::atomic<bool> done{false};
    std::thread renderer([&] {
        std::vector<DirectHost> hosts;
        for (auto& u : units) hosts.emplace_back(u);
        int64_t time = 0;
        while (!done.load()) {
            for (auto& h : hosts) h.render(time, 64);
            time += 64;
        }
        for (auto& h : hosts) h.render(time, 64);  // take whatever came last
    });
    for (int burst = 0; burst < 2; ++burst)
        for (auto& unit : units)
            for (uint32_t note = 0; note < 128; ++note) MusicDeviceMIDIEvent(unit->audioUnit(), 0x80, note, 0, 0);
    done = true;
    renderer.join();
    for (auto& unit : units) {
        auto records = unit->records();
        ASSERT_EQ(records.size(), 256u);
        for (uint32_t i = 0; i < 256; ++i) EXPECT_EQ(records[i].data[1], i % 128);
        EXPECT_EQ(unit->droppedScheduledEventCount(), 0u);
    }
}

// A change of a unit's render resources, or of the cycle hold it renders under, waits for a render using them:
// one that counts itself in (outside any cycle, or in a cycle of another hold than the unit's) as one that stands
// under the unit's cycle hold.
TEST_F(AUAudioUnitTest, ChangesWaitForARenderInProgressOnAnotherThreadWhateverHoldsIt) {
    enum class Where { outsideAnyCycle, inTheUnitsCycle, inAnotherCycle };
    enum class Change { deallocate, replaceTheHold };
    const struct {
        Where where;
        Change change;
    } cases[] = {{Where::outsideAnyCycle, Change::deallocate},
                 {Where::inTheUnitsCycle, Change::deallocate},
                 {Where::inAnotherCycle, Change::deallocate},
                 {Where::inTheUnitsCycle, Change::replaceTheHold}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "where " << int(c.where) << ", change " << int(c.change));
        auto unit = AUAudioUnit::instantiate(passThroughDescription());
        unit->allocateRenderResources();
        auto hold = std::make_shared<AURenderCycleHold>();
        AURenderCycleHold another;
        unit->setRenderCycleHold(hold);
        std::atomic<bool> pulling{false}, released{false}, rendered{false};
        OSStatus status = -1;
        std::thread renderer([&] {
            std::optional<AURenderCycleHold::Cycle> cycle;
            if (c.where == Where::inTheUnitsCycle) cycle.emplace(*hold);
            if (c.where == Where::inAnotherCycle) cycle.emplace(another);
            std::vector<float> left(64), right(64);
            AudioBufferListStorage list(2);
            list.list()->mBuffers[0] = {1, 64 * 4, left.data()};
            list.list()->mBuffers[1] = {1, 64 * 4, right.data()};
            AudioTimeStamp ts;
            AudioUnitRenderActionFlags flags = 0;
            status = unit->render(&flags, &ts, 64, 0, list.list(),
                                  [&](AudioUnitRenderActionFlags*, const AudioTimeStamp*, AUAudioFrameCount, int64_t,
                                      AudioBufferList*) {
                                      pulling = true;
                                      if (!spinUntil([&] { return released.load(); }))
                                          ADD_FAILURE() << "the render was never let go";
                                      // Marked inside the render (and its cycle): the change waits for it, not
                                      // for what this thread does once the render has returned.
                                      rendered = true;
                                      return noErr;
                                  });
        });
        if (!spinUntil([&] { return pulling.load(); })) ADD_FAILURE() << "the render never pulled its input";
        std::atomic<bool> changed{false}, renderedFirst{false};
        std::thread changer([&] {
            if (c.change == Change::deallocate)
                unit->deallocateRenderResources();
            else
                unit->setRenderCycleHold(std::make_shared<AURenderCycleHold>());
            renderedFirst = rendered.load();
            changed = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(changed.load());
        released = true;
        changer.join();
        renderer.join();
        EXPECT_TRUE(renderedFirst.load());
        EXPECT_EQ(status, noErr);
    }
}

// Of the messages a full queue cannot take, those that end notes still arrive, once each, in the next cycle after
// everything the queue held (sent before them): a note whose note-off went missing would sound for ever. Other
// messages are dropped as before.
TEST_F(AUAudioUnitTest, NoteEndsAFullQueueCannotTakeArriveAfterWhatItHeld) {
    using Message = std::array<uint8_t, 3>;
    auto unit = std::make_shared<RecorderUnit>(recorderDescription(), 0, AUAudioUnit::kNoteScheduledEventCapacity);
    unit->allocateRenderResources();
    auto send = [&](const Message& m) { MusicDeviceMIDIEvent(unit->audioUnit(), m[0], m[1], m[2], 0); };
    // Note-ons on channels 0 to 3 fill the queue.
    std::vector<Message> queued;
    for (std::size_t i = 0; i < unit->scheduledEventCapacity(); ++i)
        queued.push_back({uint8_t(0x90 | (i / 128)), uint8_t(i % 128), 100});
    for (const auto& m : queued) send(m);
    // Then note-offs to every note of channel 0, note-ons of velocity 0 to every note of channel 1, all notes off
    // on channel 2 and all sound off on channel 3 (kept as sent, but for a note-off's velocity), between a note-on
    // and a volume change (dropped).
    std::vector<Message> kept = {{0xB2, 123, 0}, {0xB3, 120, 0}};
    send({0x94, 60, 100});
    for (uint8_t note = 0; note < 128; ++note) {
        send({0x80, note, 64});
        kept.push_back({0x80, note, 0});
        send({0x91, note, 0});
        kept.push_back({0x91, note, 0});
    }
    send({0xB2, 123, 0});
    send({0xB3, 120, 0});
    send({0xB0, 7, 90});

    DirectHost host(unit);
    ASSERT_EQ(host.render(0, 64), noErr);
    ASSERT_EQ(host.render(64, 64), noErr);  // nothing twice
    const auto records = unit->records();
    ASSERT_EQ(records.size(), queued.size() + kept.size());
    std::vector<Message> arrived;
    for (const auto& r : records) {
        EXPECT_EQ(r.sampleTime, 0);
        arrived.push_back({r.data[0], r.data[1], r.data[2]});
    }
    EXPECT_TRUE(std::equal(queued.begin(), queued.end(), arrived.begin()));
    std::vector<Message> late(arrived.begin() + long(queued.size()), arrived.end());
    std::sort(late.begin(), late.end());
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(late, kept);
}

// A control thread drags a parameter through the tree and plays notes far faster than a render thread takes them:
// whatever the interleaving, the unit ends at the last value and with every note released.
TEST_F(AUAudioUnitTest, WhatAFullQueueCannotTakeWhileRenderingStillArrives) {
    auto unit = std::make_shared<RecorderUnit>(recorderDescription(), 0, AUAudioUnit::kParameterScheduledEventCapacity);
    auto tree = AUParameterTree::createTree({AUParameterTree::createParameter(
        "level", "Level", 0, 0, 10000, kAudioUnitParameterUnit_Generic, std::nullopt, 0)});
    tree->setImplementorValueObserver(
        [target = unit.get()](AUParameter* p, AUValue v) { target->scheduleParameterChange(*p, 0, v); });
    unit->setParameterTree(tree);
    unit->allocateRenderResources();
    std::atomic<bool> done{false};
    std::thread renderer([&] {
        DirectHost host(unit);
        int64_t time = 0;
        while (!done.load()) host.render(time += 64, 64);
        host.render(time += 64, 64);  // take whatever came last
    });
    constexpr int kChanges = 3000;
    auto level = tree->parameterWithAddress(0);
    for (int i = 0; i < kChanges; ++i) {
        level->setValue(AUValue(i));
        if (i % 6 == 0) MusicDeviceMIDIEvent(unit->audioUnit(), 0x90, uint32_t(i / 6 % 128), 100, 0);
        if (i % 6 == 3) MusicDeviceMIDIEvent(unit->audioUnit(), 0x80, uint32_t(i / 6 % 128), 0, 0);
    }
    done = true;
    renderer.join();
    const auto records = unit->records();
    std::array<int, 128> lastStatus{};
    AUValue lastLevel = -1;
    for (const auto& r : records) {
        if (r.type == AURenderEventType::MIDI) lastStatus[r.data[1]] = r.data[0];
        else lastLevel = r.value;
    }
    EXPECT_EQ(lastLevel, AUValue(kChanges - 1));
    for (int note = 0; note < 128; ++note) EXPECT_NE(lastStatus[std::size_t(note)], 0x90) << note;
}

TEST_F(AUAudioUnitTest, ManyThreadsCanScheduleAtOnce) {
    auto unit = recorder();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) unit->scheduleParameter(AUEventSampleTimeImmediate, 0, 1, float(t));
        });
    for (auto& t : threads) t.join();
    DirectHost host(unit);
    ASSERT_EQ(host.render(0, 64), noErr);
    EXPECT_EQ(unit->records().size(), 2000u);
}

TEST_F(AUAudioUnitTest, ResetDropsEventsWaitingForLaterCycles) {
    auto unit = recorder();
    DirectHost host(unit);
    unit->scheduleParameter(500, 0, 0, 1);
    host.render(0, 64);
    unit->reset();
    host.render(448, 64);
    EXPECT_TRUE(unit->records().empty());
}

TEST_F(AUAudioUnitTest, SetAndGetParameterGoThroughTheTree) {
    auto unit = AUAudioUnit::instantiate(sineDescription());
    EXPECT_EQ(AudioUnitSetParameter(unit->audioUnit(), 0, kAudioUnitScope_Global, 0, 1000, 0), noErr);
    AudioUnitParameterValue value = 0;
    EXPECT_EQ(AudioUnitGetParameter(unit->audioUnit(), 0, kAudioUnitScope_Global, 0, &value), noErr);
    EXPECT_FLOAT_EQ(value, 1000);
    EXPECT_FLOAT_EQ(unit->parameterTree()->parameterWithAddress(0)->value(), 1000);
    EXPECT_EQ(AudioUnitSetParameter(unit->audioUnit(), 9, kAudioUnitScope_Global, 0, 1, 0),
              kAudioUnitErr_InvalidParameter);
    EXPECT_EQ(AudioUnitSetParameter(nullptr, 0, kAudioUnitScope_Global, 0, 1, 0), kAudio_ParamError);
}

TEST_F(AUAudioUnitTest, FullStateRestoresParameterValues) {
    auto a = AUAudioUnit::instantiate(sineDescription());
    a->parameterTree()->parameterWithAddress(0)->setValue(220);
    a->parameterTree()->parameterWithAddress(1)->setValue(0.125f);
    auto state = a->fullState();
    EXPECT_EQ(state["subtype"], fourCharCode("sine"));

    auto b = AUAudioUnit::instantiate(sineDescription());
    b->setFullState(state);
    EXPECT_FLOAT_EQ(b->parameterTree()->parameterWithAddress(0)->value(), 220);
    EXPECT_FLOAT_EQ(b->parameterTree()->parameterWithAddress(1)->value(), 0.125f);
    // Junk is ignored, not trusted.
    b->setFullState(nlohmann::json::parse(R"({"data": {"0": "loud", "x": 1, "1": 0.5}})"));
    EXPECT_FLOAT_EQ(b->parameterTree()->parameterWithAddress(0)->value(), 220);
    EXPECT_FLOAT_EQ(b->parameterTree()->parameterWithAddress(1)->value(), 0.5f);
    b->setFullState(nlohmann::json::array());
}

TEST_F(AUAudioUnitTest, BussesCarryFormats) {
    auto unit = AUAudioUnit::instantiate(passThroughDescription());
    ASSERT_EQ(unit->inputBusses()->count(), 1u);
    ASSERT_EQ(unit->outputBusses()->count(), 1u);
    EXPECT_EQ((*unit->outputBusses())[0]->format(), stereo());
    EXPECT_EQ(unit->outputBusses()->busType(), AUAudioUnitBusType::output);
    auto mono = *AVAudioFormat::standardFormat(48000, 1);
    (*unit->inputBusses())[0]->setFormat(mono);
    EXPECT_EQ((*unit->inputBusses())[0]->format(), mono);
    EXPECT_THROW((*unit->inputBusses())[0]->setFormat(AVAudioFormat()), OSStatusError);
    EXPECT_THROW(AUAudioUnitBus::make(AVAudioFormat{}), OSStatusError);
}

}  // namespace
