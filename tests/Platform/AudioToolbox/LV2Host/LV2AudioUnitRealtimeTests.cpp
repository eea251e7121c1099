// Hosted LV2 plug-ins on the render thread: nothing allocated and no lock taken after the first cycle, with
// notes, parameter events and MIDI output going on, a sample loaded through the plug-in's worker meanwhile, and
// a message logged.
#include "AllocationCounter.h"
#include "AudioTestFiles.h"
#include "DispatchQueue.h"
#include "LV2HostTestSupport.h"
#include "LV2TestFolder.h"
#include "LockCounter.h"
#include "OSLog.h"
#include "SignalAnalysis.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace LV2HostTest;

// Renders a cycle counting the render thread's allocations and locks (and only the cycle's: the test's own work
// between cycles is not counted).
OSStatus countedRender(Render& render) {
    AllocationCounter::watchThisThread(true);
    LockCounter::watchThisThread(true);
    const OSStatus status = render();
    AllocationCounter::watchThisThread(false);
    LockCounter::watchThisThread(false);
    return status;
}

void resetCounters() {
    AllocationCounter::reset();
    LockCounter::reset();
}

TEST(LV2AudioUnitRealtime, EffectsInstrumentsAndMIDIProcessorsRenderWithoutAllocatingOrLocking) {
    LV2TestFolder folder;
    for (const char* bundle : {"eg-amp.lv2", "eg-fifths.lv2", "mda.lv2"}) folder.link(bundle);
    for (const char* uri : {"http://lv2plug.in/plugins/eg-amp", "http://drobilla.net/plugins/mda/EPiano",
                            "http://drobilla.net/plugins/mda/JX10", "http://drobilla.net/plugins/mda/Delay",
                            "http://lv2plug.in/plugins/eg-fifths"}) {
        SCOPED_TRACE(uri);
        auto unit = make(uri);
        ASSERT_TRUE(unit);
        std::atomic<int> midiOut{0};
        unit->setMIDIOutputEventBlock([&](AUEventSampleTime, uint8_t, int64_t, const uint8_t*) {
            ++midiOut;
            return noErr;
        });
        Render render(unit);
        unit->allocateRenderResources();
        render();
        auto parameters = unit->parameterTree()->allParameters();
        resetCounters();
        for (int cycle = 0; cycle < 200; ++cycle) {
            if (cycle % 10 == 0) {
                const uint8_t note[3] = {uint8_t(cycle % 20 == 0 ? 0x90 : 0x80), uint8_t(48 + cycle % 24), 100};
                unit->scheduleMIDIEvent(AUEventSampleTimeImmediate + cycle % 300, 0, 3, note);
            }
            if (!parameters.empty() && cycle % 7 == 0) {
                auto& p = parameters[std::size_t(cycle) % parameters.size()];
                if (p->flags() & kAudioUnitParameterFlag_IsWritable)
                    unit->scheduleParameter(AUEventSampleTimeImmediate + cycle % 500, 0, p->address(),
                                            p->minValue() + 0.5f * (p->maxValue() - p->minValue()));
            }
            ASSERT_EQ(countedRender(render), noErr);
        }
        EXPECT_EQ(AllocationCounter::count(), 0u);
        EXPECT_EQ(LockCounter::count(), 0u);
        if (std::string(uri).find("fifths") != std::string::npos) {
            EXPECT_EQ(midiOut.load(), 40);
        }
        unit->deallocateRenderResources();
    }
}

TEST(LV2AudioUnitRealtime, TheSamplerLoadsASampleThroughItsWorkerThreadWhileTheRenderThreadRendersOn) {
    LV2TestFolder folder;
    folder.link("eg-sampler.lv2");
    AudioTestFiles::ScratchFolder scratch("lv2-sampler");
    const auto tone = scratch / "tone.wav";
    AudioTestFiles::writeTone(tone, {48000, 1, 48000, 1000, 0.5}, 16);

    auto unit = make("http://lv2plug.in/plugins/eg-sampler");
    ASSERT_TRUE(unit);
    Render render(unit);
    unit->allocateRenderResources();
    render();
    // Its default state names the click in its bundle: the tone takes its place.
    auto state = unit->fullState();
    ASSERT_TRUE(state.contains("lv2State"));
    std::string turtle = state["lv2State"];
    const auto click = turtle.find("click.wav");
    ASSERT_NE(click, std::string::npos) << turtle;
    const auto start = turtle.rfind('<', click), end = turtle.find('>', click);
    turtle.replace(start, end - start + 1, "<file://" + tone.string() + ">");
    state["lv2State"] = turtle;

    const uint8_t on[3] = {0x90, 60, 100};
    std::vector<float> heard(8 * Render::kMaximumFrames);  // made before the render thread is watched
    auto playAndListen = [&] {
        unit->scheduleMIDIEvent(AUEventSampleTimeImmediate, 0, 3, on);
        for (std::size_t i = 0; i < 8; ++i) {
            if (countedRender(render) != noErr) return 0.0;
            std::copy(render.left.begin(), render.left.end(), heard.begin() + i * Render::kMaximumFrames);
        }
        return SignalAnalysis::toneAmplitude(heard, 1000, 48000);
    };
    EXPECT_LT(playAndListen(), 0.05) << "the click";

    std::atomic<bool> restored{false};
    bool tonePlays = false;
    resetCounters();
    std::thread control([&] {
        unit->setFullState(state);
        restored = true;
    });
    // The render thread goes on rendering while the state is restored and while the worker loads the tone,
    // paced a little: the work runs on a thread of its own.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!tonePlays && std::chrono::steady_clock::now() < deadline) {
        if (!restored) {
            countedRender(render);
            continue;
        }
        tonePlays = playAndListen() > 0.4;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    control.join();
    EXPECT_TRUE(tonePlays);
    EXPECT_EQ(AllocationCounter::count(), 0u);
    EXPECT_EQ(LockCounter::count(), 0u);
    unit->deallocateRenderResources();
}

TEST(LV2AudioUnitRealtime, WhatAPlugInLogsWhileItRendersIsWrittenFromTheMainQueueOrWhenTheUnitGoes) {
    LV2TestFolder folder;
    folder.linkBuilt("log-levels.lv2");
    constexpr const char* kLogLevels = "urn:sonorix:tests:log-levels";
    auto unit = make(kLogLevels);
    ASSERT_TRUE(unit);
    Render render(unit);
    unit->allocateRenderResources();
    render();
    DispatchQueue::main().drain();  // what the first cycle logged
    OSLogCapture capture;
    auto firstRuns = [&] {
        std::size_t n = 0;
        for (const auto& entry : capture.entries())
            n += entry.category == kLogLevels && entry.type == OSLogType::debug && entry.text == "first run of 512 frames";
        return n;
    };

    // The plug-in logs a trace in its first run after each activation.
    unit->reset();
    resetCounters();
    ASSERT_EQ(countedRender(render), noErr);
    EXPECT_EQ(AllocationCounter::count(), 0u);
    EXPECT_EQ(LockCounter::count(), 0u);
    DispatchQueue::main().drain();
    EXPECT_EQ(firstRuns(), 1u);

    unit->reset();
    ASSERT_EQ(render(), noErr);
    render.unit.reset();
    unit.reset();
    EXPECT_EQ(firstRuns(), 2u) << "written as the unit goes";
}

}  // namespace
