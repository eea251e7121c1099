/*
 * These tests check that render cycles allocate no heap memory once a graph is running. Each
 * engine test builds a graph, runs one cycle before counting so that first-time allocations stay
 * out of the result, and then runs many cycles on a watched thread while another thread disturbs
 * the graph or its parameters. Only watched threads add to the count, so the disturbing thread may
 * allocate freely. The first test checks that rule itself, since a count of zero would otherwise
 * prove nothing.
 */
#include "AllocationCounter.h"
#include "AVAudioEngine.h"
#include "AVAudioUnit.h"
#include "AVAudioUnitTimePitch.h"
#include "AVAudioUnitVarispeed.h"
#include "MusicDevice.h"
#include "NullAudioDevice.h"
#include "TestAudioUnits.h"
#include "RealtimeRenderLoop.h"
#include "WaitFor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

using namespace TestAudioUnits;

namespace {

// The handler writes to a local variable by reference, so this works only because it runs before
// `instantiate` returns. The exception pointer is ignored, so callers must cope with whatever unit
// the handler was given.
std::shared_ptr<AVAudioUnit> makeUnit(const AudioComponentDescription& d) {
    std::shared_ptr<AVAudioUnit> node;
    AVAudioUnit::instantiate(d, 0, [&](std::shared_ptr<AVAudioUnit> u, std::exception_ptr) { node = u; });
    return node;
}

// sine ─┬─ pass ─┐
//       └─ pass ─┼─ mixer ── output
// recorder ──────┘
struct Graph {
    // Nodes are attached before any connection is made, because an engine connects only nodes it
    // already holds.
    explicit Graph(const std::shared_ptr<AVAudioEngine>& engine) {
        registerAll();
        auto format = stereo();
        sine = makeUnit(sineDescription());
        a = makeUnit(passThroughDescription());
        b = makeUnit(passThroughDescription());
        recorder = makeUnit(recorderDescription());
        mixer = AVAudioMixerNode::make();
        for (auto node : std::vector<std::shared_ptr<AVAudioNode>>{sine, a, b, recorder, mixer}) engine->attach(node);
        // One output bus feeds two destinations here, so the measured cycles include the sharing
        // of a source between branches.
        engine->connect(sine, {AVAudioConnectionPoint(a, 0), AVAudioConnectionPoint(b, 0)}, 0, format);
        engine->connect(a, mixer, format);
        engine->connect(b, mixer, format);
        engine->connect(recorder, mixer, format);
        engine->connect(mixer, engine->outputNode(), 0, 0, format);
        // The handler is empty on purpose: the tap is there so that the render thread's work of
        // filling tap buffers is measured too.
        mixer->installTapOnBus(0, 1024, std::nullopt, [](std::shared_ptr<AVAudioPCMBuffer>, std::shared_ptr<AVAudioTime>) {});
    }
    std::shared_ptr<AVAudioUnit> sine, a, b, recorder;
    std::shared_ptr<AVAudioMixerNode> mixer;
};

TEST(RenderPathAllocations, TheCounterSeesAllocationsOfWatchedThreadsOnly) {
    AllocationCounter::reset();
    {
        AllocationCounter::Scope watch;
        // volatile: otherwise the compiler may drop an allocation whose memory is never used
        void* volatile p = std::malloc(16);
        std::free(p);
        int* volatile q = new int(3);
        delete q;
    }
    // With malloc counted, the scope above holds two allocations, the malloc and the new.
    // Otherwise only the new counts. Releasing memory adds nothing in either case.
    const std::size_t expected = AllocationCounter::countsMalloc() ? 2u : 1u;
    EXPECT_EQ(AllocationCounter::count(), expected);
    // This thread never starts watching, so its new must leave the count as it was.
    std::thread([] {
        int* volatile q = new int(1);
        delete q;
    }).join();
    EXPECT_EQ(AllocationCounter::count(), expected);
}

TEST(RenderPathAllocations, ManualRenderingWithEventsAllocatesNothingAfterTheFirstCycle) {
    auto engine = AVAudioEngine::make(std::make_shared<NullAudioDevice>());
    Graph graph(engine);
    RealtimeRenderLoop loop(engine, stereo());
    auto renderOnce = [&] { return loop.renderOnce(); };
    // Runs before the counter is reset, so whatever the first cycle has to set up is not held
    // against the later ones.
    ASSERT_EQ(renderOnce(), AVAudioEngineManualRenderingStatus::success);

    std::atomic<bool> done{false};
    std::thread sender([&] {  // events and parameter changes from another thread meanwhile
        for (int i = 0; !done.load(); ++i) {
            // The note and the offset wrap at different lengths, so events fall all over the
            // cycle. For i = 600 this sends note 88 at offset 88, and the line below sets the sine
            // to 800 Hz.
            MusicDeviceMIDIEvent(graph.recorder->audioUnit(), 0x90, uint32_t(i % 128), 100, uint32_t(i % 512));
            AudioUnitSetParameter(graph.sine->audioUnit(), 0, kAudioUnitScope_Global, 0, float(200 + i % 800), 0);
            // Schedules a ramp of 64 frames to the value 1, a different path from the plain
            // parameter change above.
            graph.a->auAudioUnit()->scheduleParameter(AUEventSampleTimeImmediate, 64, 0, 1);
            std::this_thread::yield();
        }
    });
    AllocationCounter::reset();
    {
        // The scope watches only this thread. It closes before the sender is told to stop, so all
        // 500 cycles run against live events.
        AllocationCounter::Scope watch;
        for (int cycle = 0; cycle < 500; ++cycle) renderOnce();
    }
    done = true;
    sender.join();
    EXPECT_EQ(AllocationCounter::count(), 0u);
}

TEST(RenderPathAllocations, DeviceThreadCyclesAllocateNothingWhileTheGraphIsRewired) {
    auto device = std::make_shared<NullAudioDevice>(44100, 256);
    // Cycles then run only inside `pump`, on the thread that calls it, which lets the test choose
    // and watch the render thread.
    device->setManualPumping(true);
    auto engine = AVAudioEngine::make(device);
    Graph graph(engine);
    engine->start();
    device->pump(1);

    std::atomic<bool> done{false};
    std::atomic<uint64_t> cycles{0};
    std::atomic<std::size_t> allocations{0};
    std::thread renderer([&] {  // stands in for the device's thread, counting its own allocations
        AllocationCounter::watchThisThread(true);
        // The result is a difference from this starting value, so the counter needs no reset while
        // threads are running.
        std::size_t before = AllocationCounter::count();
        while (!done.load()) {
            device->pump(1);
            cycles.fetch_add(1);
        }
        allocations = AllocationCounter::count() - before;
        AllocationCounter::watchThisThread(false);
    });
    auto format = stereo();
    // New graphs reach the render thread; it swaps them in and retires the old. Each stays until the render
    // thread has run two cycles with it.
    auto twoCyclesMore = [&] {
        // A cycle may be under way when the count is read, and it may have begun with the old
        // graph. If 10 is read, reaching 11 may only finish that cycle, while reaching 12 means a
        // whole cycle began afterwards.
        const uint64_t from = cycles.load();
        return waitFor([&] { return cycles.load() >= from + 2; });
    };
    for (int i = 0; i < 100; ++i) {
        auto extra = makeUnit(sineDescription());
        engine->attach(extra);
        engine->connect(extra, graph.mixer, format);
        // Kept in a variable so that the extra unit is detached even when the wait fails. Leaving
        // the loop by `break` still reaches the join below, without which the thread's destructor
        // would end the program.
        const bool rendered = twoCyclesMore();
        engine->detach(extra);
        if (!rendered) {
            ADD_FAILURE() << "the render thread stopped";
            break;
        }
    }
    done = true;
    renderer.join();
    engine->stop();
    // Each of the 100 rounds waits for two more cycles, so a full run ends at 200 or above.
    EXPECT_GT(cycles.load(), 100u);
    EXPECT_EQ(allocations.load(), 0u);
}

}  // namespace

namespace {

// sine at 48 kHz ── mixer at 44.1 kHz ── varispeed ── time-pitch ── mixer ── output
TEST(RenderPathAllocations, ConvertingMixerInputsAndUnitsOnTheirOwnClocksAllocateNothingAfterTheFirstCycle) {
    registerAll();
    auto engine = AVAudioEngine::make(std::make_shared<NullAudioDevice>());
    const auto format = stereo();
    auto sine = makeUnit(sineDescription());
    auto converting = AVAudioMixerNode::make();
    auto varispeed = AVAudioUnitVarispeed::make();
    auto timePitch = AVAudioUnitTimePitch::make();
    auto mixer = AVAudioMixerNode::make();
    for (auto node : std::vector<std::shared_ptr<AVAudioNode>>{sine, converting, varispeed, timePitch, mixer})
        engine->attach(node);
    // This input runs at a different rate from the mixer's output, which makes the mixer convert
    // it.
    engine->connect(sine, converting, stereo(48000));
    engine->connect(converting, varispeed, 0, 0, format);
    engine->connect(varispeed, timePitch, 0, 0, format);
    engine->connect(timePitch, mixer, format);
    engine->connect(mixer, engine->outputNode(), 0, 0, format);
    // Rates and pitch leave their neutral values before the first cycle, so that cycle already
    // does the converting work.
    varispeed->setRate(1.5f);
    timePitch->setRate(0.75f);
    timePitch->setPitch(-300);
    RealtimeRenderLoop loop(engine, format);
    ASSERT_EQ(loop.renderOnce(), AVAudioEngineManualRenderingStatus::success);

    std::atomic<bool> done{false};
    std::thread controller([&] {  // rates, pitch and overlap changing from another thread meanwhile
        for (int i = 0; !done.load(); ++i) {
            // The ranges are 0.5 to 2.375 for this rate, 0.5 to 2 for the time-pitch rate, -1200
            // to 1199 for pitch and 3 to 15 for overlap. Bypass is on for one step in 37, so the
            // unit also switches in and out while rendering.
            varispeed->setRate(0.5f + float(i % 16) / 8);
            timePitch->setRate(0.5f + float(i % 7) / 4);
            timePitch->setPitch(float(i % 2400) - 1200);
            timePitch->setOverlap(float(3 + i % 13));
            timePitch->setBypass(i % 37 == 0);
            std::this_thread::yield();
        }
    });
    AllocationCounter::reset();
    {
        AllocationCounter::Scope watch;
        for (int cycle = 0; cycle < 500; ++cycle) loop.renderOnce();
    }
    done = true;
    controller.join();
    EXPECT_EQ(AllocationCounter::count(), 0u);
}

}  // namespace
