// The wrapper driven directly, as a host's calls, around units that record what reaches them.
#include "LV2PluginInstance.h"

#include "AUParameterTree.h"
#include "AVAudioEngine.h"
#include "SXManager.h"
#include "SXSettings.h"
#include "DispatchQueue.h"
#include "LV2InstanceRig.h"
#include "LV2MainQueuePump.h"
#include "OSLog.h"
#include "OSStatusError.h"
#include "TestAudioUnits.h"
#include "Thread.h"
#include "WaitFor.h"

#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <map>
#include <optional>
#include <string>

namespace {

// The recorder with one parameter, "level" (address 0), which its output follows.
class RecordingInstrument : public TestAudioUnits::RecorderUnit {
public:
    RecordingInstrument() : RecorderUnit(TestAudioUnits::recorderDescription(), 0) {
        auto level = AUParameterTree::createParameter("level", "Level", 0, 0, 1, kAudioUnitParameterUnit_Generic,
                                                      std::nullopt, 0);
        level->setValue(0.25f);
        setParameterTree(AUParameterTree::createTree({level}));
    }
};

class FailingAllocation : public RecordingInstrument {
public:
    void allocateRenderResources() override { throw OSStatusError(kAudioUnitErr_FormatNotSupported); }
};

class FailingRender : public RecordingInstrument {
public:
    AUInternalRenderBlock internalRenderBlock() override {
        return [](AudioUnitRenderActionFlags*, const AudioTimeStamp*, AUAudioFrameCount, int64_t, AudioBufferList* out,
                  const AURenderEvent*, const AURenderPullInputBlock&) -> OSStatus {
            for (UInt32 b = 0; b < out->mNumberBuffers; ++b) static_cast<float*>(out->mBuffers[b].mData)[0] = 7;
            return kAudioUnitErr_NoConnection;
        };
    }
};

// Installs an engine of its own in the engine manager when made, as the instrument unit does, and notes
// which engine the manager holds when its render resources are allocated.
class EngineOwningUnit : public RecordingInstrument {
public:
    EngineOwningUnit() : engine(AVAudioEngine::make()) { SXManager::setEngine(engine); }
    void allocateRenderResources() override {
        RecordingInstrument::allocateRenderResources();
        engineSeenAtAllocation = SXManager::engine();
    }
    std::shared_ptr<AVAudioEngine> engine, engineSeenAtAllocation;
};

template <typename Unit>
LV2PluginDefinition definitionOf() {
    return {"urn:test:recorder", "Recorder", [] { return std::make_shared<Unit>(); }};
}

// An instance of a recording unit, with what reached the unit.
struct Rig : LV2InstanceRig {
    using LV2InstanceRig::LV2InstanceRig;
    float& level = controls[0];
    std::vector<TestAudioUnits::RecorderUnit::Record> records() const {
        return std::static_pointer_cast<TestAudioUnits::RecorderUnit>(instance->unit())->records();
    }
};

}  // namespace

TEST(LV2PluginInstance, RefusesWhatItCannotServe) {
    URIMap uris;
    const LV2_Feature* noFeatures[1]{nullptr};
    struct Case {
        const char* name;
        LV2PluginDefinition definition;
        double rate;
        const LV2_Feature* const* features;
    };
    const std::vector<Case> cases{
        {"no URID map", definitionOf<RecordingInstrument>(), 48000, noFeatures},
        {"rate 0", definitionOf<RecordingInstrument>(), 0, uris.features},
        {"rate NaN", definitionOf<RecordingInstrument>(), std::nan(""), uris.features},
        {"unit throws", {"urn:x", "x", []() -> std::shared_ptr<AUAudioUnit> { throw std::runtime_error("no"); }},
         48000, uris.features},
        {"no unit", {"urn:x", "x", [] { return std::shared_ptr<AUAudioUnit>(); }}, 48000, uris.features},
    };
    for (const auto& c : cases) {
        OSLogCapture log;
        EXPECT_EQ(LV2PluginInstance::make(c.definition, c.rate, c.features), nullptr) << c.name;
        EXPECT_FALSE(log.entries().empty()) << c.name;
    }
}

TEST(LV2PluginInstance, HandsMIDIToTheUnitAtItsFramesReadOnlyToItsLength) {
    Rig rig(definitionOf<RecordingInstrument>());
    ASSERT_TRUE(rig.instance);
    rig.run(64);  // the sample clock now stands at 64
    rig.add(5, {0x90, 60, 100});
    rig.add(7, {0x90, 61});                    // short: skipped
    rig.add(8, {0x45, 10, 10});                // a data byte first: skipped
    rig.add(8, {0xF0, 1, 2, 3, 0xF7});         // system exclusive: skipped
    rig.add(8, {0x90, 62, 1}, LV2_ATOM__Int);  // not MIDI: skipped
    rig.add(9, {0xC0, 5, 0x7F});               // program change: two bytes, the third not read
    rig.add(3, {0x80, 60, 0});                 // earlier than the one before: kept in order
    rig.add(500, {0xB0, 7, 90});               // past the block: its last frame
    rig.run(64);
    struct Expected {
        int64_t frame;
        uint8_t data[3];
    };
    const std::vector<Expected> expected{{5, {0x90, 60, 100}}, {9, {0xC0, 5, 0}}, {9, {0x80, 60, 0}}, {63, {0xB0, 7, 90}}};
    auto records = rig.records();
    ASSERT_EQ(records.size(), expected.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(records[i].type, AURenderEventType::MIDI);
        EXPECT_EQ(records[i].sampleTime - 64, expected[i].frame);
        EXPECT_EQ(std::vector<uint8_t>(records[i].data, records[i].data + 3),
                  std::vector<uint8_t>(expected[i].data, expected[i].data + 3));
    }
    EXPECT_EQ(rig.left[4], 0.0f);
    EXPECT_NEAR(rig.left[5], 100 / 127.0, 1e-6);
}

TEST(LV2PluginInstance, SendsEachControlChangeOnceAtTheRunsFirstFrame) {
    Rig rig(definitionOf<RecordingInstrument>());
    ASSERT_TRUE(rig.instance);
    struct Step {
        float port;
        std::optional<float> sent;
    };
    const std::vector<Step> steps{{0.25f, std::nullopt},  // the default: no change
                                  {0.5f, 0.5f},          {0.5f, std::nullopt}, {NAN, std::nullopt},
                                  {INFINITY, std::nullopt}, {7.0f, 1.0f},       {-3.0f, 0.0f}, {0.75f, 0.75f}};
    int64_t start = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.port);
        const auto before = rig.records().size();
        rig.level = step.port;
        rig.run(32);
        auto records = rig.records();
        ASSERT_EQ(records.size() - before, step.sent ? 1u : 0u);
        if (step.sent) {
            EXPECT_EQ(records.back().value, *step.sent);
            EXPECT_EQ(records.back().sampleTime, start);
        }
        start += 32;
    }
}

// The interface sets the unit's parameter itself and tells the host, which hands the value back through the port.
TEST(LV2PluginInstance, AValueTheInterfaceWroteComesBackWithoutAnEventAndOnlyAsThePortsNextChange) {
    Rig rig(definitionOf<RecordingInstrument>());
    ASSERT_TRUE(rig.instance);
    const uint32_t port = 3;
    struct Step {
        std::optional<float> written;  // by the interface before the run
        float port;
        std::optional<float> sent;
    };
    const Step steps[] = {
        {0.5f, 0.5f, std::nullopt},  // its own value back
        {std::nullopt, 0.6f, 0.6f},  // the host's own change
        // Two writes handed back out of turn: each is scheduled, the later one last.
        {0.8f, 0.7f, 0.7f},
        {std::nullopt, 0.8f, 0.8f},
        // The host's own value equal to a write that came back before is its own change.
        {0.3f, 0.3f, std::nullopt},
        {std::nullopt, 0.4f, 0.4f},
        {std::nullopt, 0.3f, 0.3f},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.port);
        if (step.written) rig.instance->interfaceWroteControl(port, *step.written);
        const auto before = rig.records().size();
        rig.level = step.port;
        rig.run(32);
        const auto records = rig.records();
        ASSERT_EQ(records.size() - before, step.sent ? 1u : 0u);
        if (step.sent) {
            EXPECT_EQ(records.back().value, *step.sent);
        }
    }
}

// A quick drag: the interface writes several values before the host hands the first back, then the host hands
// them back one run after another (or skips some). None of them is an event: the unit holds the last one already,
// and an older one would set it back and be shown and sent to the host as a change.
TEST(LV2PluginInstance, WritesOfTheInterfaceHandedBackLateAreNoChange) {
    Rig rig(definitionOf<RecordingInstrument>());
    ASSERT_TRUE(rig.instance);
    const uint32_t port = 3;
    for (float written : {0.31f, 0.32f, 0.33f, 0.34f, 0.35f}) rig.instance->interfaceWroteControl(port, written);
    const auto before = rig.records().size();
    for (float late : {0.31f, 0.32f, 0.34f, 0.35f}) {
        rig.level = late;
        rig.run(32);
    }
    EXPECT_EQ(rig.records().size(), before);
    // Handed back, a write is done with: the same value again is the host's own change, and so is any other.
    for (float host : {0.33f, 0.35f}) {
        SCOPED_TRACE(host);
        rig.level = host;
        rig.run(32);
        ASSERT_EQ(rig.records().size(), before + (host == 0.33f ? 1 : 2));
        EXPECT_EQ(rig.records().back().value, host);
    }
}

// Events piled on a run's last frame beyond what the unit takes before the run ends wait for the runs after it,
// where they come first, from the first frame: every event reaches the unit once, in the host's order, and none
// before its own frame.
TEST(LV2PluginInstance, WhatARunsLastFrameCannotTakeComesFirstInTheNextRunsInOrder) {
    struct Case {
        uint32_t frames;
        int piled;
    };
    for (const Case c : {Case{1, 1537}, Case{64, 1601}, Case{64, 5000}}) {
        SCOPED_TRACE(testing::Message() << c.piled << " events on the last frame of a run of " << c.frames);
        Rig rig(definitionOf<RecordingInstrument>());
        ASSERT_TRUE(rig.instance);
        rig.midi.resize(std::size_t(1) << 15);
        rig.instance->connectPort(0, rig.midi.data());
        rig.clearMIDI();
        struct Sent {
            int64_t time;
            std::vector<uint8_t> bytes;
        };
        std::vector<Sent> sent;
        int64_t clock = 0;
        const auto send = [&](uint32_t frame) {
            const auto id = sent.size();  // each message its own bytes
            const std::vector<uint8_t> bytes{0xB0, uint8_t(id >> 7 & 0x7F), uint8_t(id & 0x7F)};
            rig.add(frame, bytes);
            sent.push_back({clock + frame, bytes});
        };
        for (int i = 0; i < c.piled; ++i) send(c.frames - 1);
        rig.run(c.frames);
        clock += c.frames;
        EXPECT_GT(rig.instance->waitingMIDIEventCount(), 0u);
        for (int i = 0; i < 10; ++i) send(0);  // the next run's own, after what waits
        for (int runs = 0; runs < 100 && (runs == 0 || rig.instance->waitingMIDIEventCount() > 0); ++runs) {
            rig.run(c.frames);
            clock += c.frames;
        }
        std::vector<TestAudioUnits::RecorderUnit::Record> played;
        for (const auto& record : rig.records())
            if (record.type == AURenderEventType::MIDI) played.push_back(record);
        ASSERT_EQ(played.size(), sent.size());
        for (std::size_t i = 0; i < played.size(); ++i) {
            SCOPED_TRACE(i);
            ASSERT_EQ(std::vector<uint8_t>(played[i].data, played[i].data + 3), sent[i].bytes) << "out of order";
            ASSERT_GE(played[i].sampleTime, sent[i].time) << "before its frame";
            ASSERT_LT(played[i].sampleTime, clock);
        }
        EXPECT_EQ(rig.instance->lostMIDIEventCount(), 0u);
    }
}

// More than can wait: the events beyond the room are lost, counted and logged, and the rest plays.
TEST(LV2PluginInstance, EventsBeyondTheRoomToWaitAreCountedAndLogged) {
    Rig rig(definitionOf<RecordingInstrument>());
    ASSERT_TRUE(rig.instance);
    constexpr std::size_t kBeyond = 100;
    const std::size_t piled = LV2PluginInstance::kEventsOnOneFrame + LV2WaitingMIDI::kCapacity + kBeyond;
    rig.midi.resize(piled * 3 + 16);  // 24 bytes an event
    rig.instance->connectPort(0, rig.midi.data());
    rig.clearMIDI();
    for (std::size_t i = 0; i < piled; ++i) rig.add(0, {0xB0, 1, uint8_t(i & 0x7F)});
    rig.run(1);
    EXPECT_EQ(rig.instance->waitingMIDIEventCount(), LV2WaitingMIDI::kCapacity);
    EXPECT_EQ(rig.instance->lostMIDIEventCount(), kBeyond);
    OSLogCapture log;
    rig.instance->deactivate();
    EXPECT_FALSE(log.entries().empty());
    rig.instance->activate();
    EXPECT_EQ(rig.instance->waitingMIDIEventCount(), 0u) << "a new start plays nothing of the old one";
}

TEST(LV2PluginInstance, RendersLongBlocksInSlicesOfTheUnitsMaximum) {
    Rig rig(definitionOf<RecordingInstrument>());
    ASSERT_TRUE(rig.instance);
    rig.add(9000, {0x90, 60, 127});
    rig.run(10000);
    auto records = rig.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].sampleTime, 9000);
    EXPECT_EQ(records[0].cycleStart, 2 * int64_t(AUAudioUnit::kDefaultMaximumFramesToRender));
    EXPECT_EQ(rig.left[8999], 0.0f);
    EXPECT_EQ(rig.left[9999], 1.0f);
    EXPECT_EQ(rig.right[9000], 1.0f);
}

TEST(LV2PluginInstance, RendersSilenceWhileInactiveAndSoundsAgainWhenReactivated) {
    Rig rig(definitionOf<RecordingInstrument>());
    ASSERT_TRUE(rig.instance);
    rig.instance->deactivate();
    EXPECT_FALSE(rig.instance->unit()->renderResourcesAllocated());
    rig.add(0, {0x90, 60, 127});
    rig.run(64);
    EXPECT_EQ(rig.left[63], 0.0f);
    rig.instance->activate();
    rig.add(0, {0x90, 60, 127});
    rig.run(64);
    EXPECT_EQ(rig.left[63], 1.0f);
}

TEST(LV2PluginInstance, OutputsLeftUnconnectedRenderIntoItsOwnBuffers) {
    Rig rig(definitionOf<RecordingInstrument>());
    ASSERT_TRUE(rig.instance);
    rig.instance->connectPort(2, nullptr);
    rig.add(0, {0x90, 60, 127});
    rig.run(8192);
    EXPECT_EQ(rig.left[8191], 1.0f);
}

TEST(LV2PluginInstance, FailuresRenderSilenceAndAreLogged) {
    struct Case {
        const char* name;
        LV2PluginDefinition definition;
        bool activate;
    };
    const std::vector<Case> cases{{"allocation fails", definitionOf<FailingAllocation>(), true},
                                  {"render fails", definitionOf<FailingRender>(), true},
                                  {"never activated", definitionOf<RecordingInstrument>(), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OSLogCapture log;
        URIMap uris;
        auto instance = LV2PluginInstance::make(c.definition, 44100, uris.features);
        ASSERT_TRUE(instance);
        std::vector<float> left(512, 1.0f), right(512, 1.0f);
        instance->connectPort(1, left.data());
        instance->connectPort(2, right.data());
        if (c.activate) instance->activate();
        instance->run(512);
        EXPECT_EQ(left, std::vector<float>(512, 0.0f));
        EXPECT_EQ(right, std::vector<float>(512, 0.0f));
        if (c.activate) {
            instance->deactivate();
            EXPECT_FALSE(log.entries().empty());
        }
    }
}

// The plug-in's thread is the main thread while it drains the main queue; once the last instance ends, the thread
// that was the main thread before is again.
TEST(LV2PluginInstance, TheMainQueueRunsWhileAnInstanceExists) {
    URIMap uris;
    auto definition = definitionOf<RecordingInstrument>();
    EXPECT_FALSE(LV2MainQueuePump::shared().isRunning());
    auto first = LV2PluginInstance::make(definition, 44100, uris.features);
    auto second = LV2PluginInstance::make(definition, 44100, uris.features);
    EXPECT_TRUE(LV2MainQueuePump::shared().isRunning());
    std::atomic<bool> ran{false}, onMainThread{false};
    DispatchQueue::main().async([&] {
        onMainThread = Thread::isMainThread();
        ran = true;
    });
    EXPECT_TRUE(waitFor([&] { return ran.load(); })) << "nothing drained the main queue";
    EXPECT_TRUE(onMainThread) << "the main queue's work ran off the main thread";
    EXPECT_FALSE(Thread::isMainThread());
    first.reset();
    EXPECT_TRUE(LV2MainQueuePump::shared().isRunning());
    second.reset();
    EXPECT_FALSE(LV2MainQueuePump::shared().isRunning());
    EXPECT_TRUE(Thread::isMainThread()) << "the plug-in's thread kept the main thread's role after it ended";
}

TEST(LV2PluginInstance, AnInterfaceCanTakeTheMainQueueOverIntoItsIdleCallback) {
    URIMap uris;
    auto definition = definitionOf<RecordingInstrument>();
    auto instance = LV2PluginInstance::make(definition, 44100, uris.features);
    auto& pump = LV2MainQueuePump::shared();
    pump.setDrainedByHost(true);
    std::atomic<int> ran{0};
    DispatchQueue::main().async([&] { ++ran; });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(ran, 0) << "the plug-in's thread drained while the interface had it";
    EXPECT_EQ(pump.drainFromHost(), 1u);
    EXPECT_EQ(ran, 1);

    pump.setDrainedByHost(false);
    DispatchQueue::main().async([&] { ++ran; });
    EXPECT_TRUE(waitFor([&] { return ran == 2; })) << ran;
}

TEST(LV2PluginInstance, EachInstanceSeesItsOwnEngineInTheEngineManager) {
    URIMap uris;
    auto definition = definitionOf<EngineOwningUnit>();
    const auto processEngine = SXManager::engine();
    auto first = LV2PluginInstance::make(definition, 44100, uris.features);
    auto second = LV2PluginInstance::make(definition, 96000, uris.features);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(SXManager::engine(), processEngine) << "an instance's engine stayed in place after its call";
    auto unitOf = [](const auto& instance) { return std::static_pointer_cast<EngineOwningUnit>(instance->unit()); };
    EXPECT_NE(unitOf(first)->engine, unitOf(second)->engine);
    second->activate();
    first->activate();  // made before the second, allocated after it
    EXPECT_EQ(unitOf(first)->engineSeenAtAllocation, unitOf(first)->engine);
    EXPECT_EQ(unitOf(second)->engineSeenAtAllocation, unitOf(second)->engine);
    EXPECT_EQ(first->frameworkContext().engine, unitOf(first)->engine);
    EXPECT_EQ(SXManager::engine(), processEngine);
    EXPECT_EQ(SXSettings::sampleRate(), 44100.0);  // the rate of the last instance called
}
