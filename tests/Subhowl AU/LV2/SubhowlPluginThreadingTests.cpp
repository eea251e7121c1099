// The instrument's plug-in under a host's threads: instances rendering on audio threads of their own while
// the host makes and frees others on its main thread, and a restored state's delayed values racing the
// instance's end. Built to run under ThreadSanitizer too (-DSX_TSAN=ON).
#include "DispatchTime.h"
#include "LocalNotificationCenter.h"
#include "SubhowlPluginFixture.h"

#include <lv2/atom/atom.h>
#include <lv2/state/state.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

class SubhowlPluginThreadingTest : public SubhowlPluginFixture {};

// A host's audio thread: runs the instance with controllers, the pitch wheel, notes and moving control
// ports until told to stop.
void renderUntil(LV2InstanceRig& rig, const std::atomic<bool>& stop, std::atomic<long>& calls) {
    for (int call = 0; !stop.load(std::memory_order_acquire); ++call) {
        const auto v = uint8_t(call % 128);
        rig.add(0, {0x90, uint8_t(36 + call % 12), 100});
        rig.add(10, {0xB0, 1, v});
        rig.add(20, {0xB0, 74, v});
        rig.add(30, {0xE0, 0, v});
        rig.add(200, {0x80, uint8_t(36 + call % 12), 0});
        rig.controls[std::size_t(call) % rig.controls.size()] += call % 2 ? 0.01f : -0.01f;
        rig.run(256);
        calls.fetch_add(1, std::memory_order_relaxed);
    }
}

}  // namespace

// What the instruments announce while they render reaches observers on the main queue only: an observer
// that keeps its state without a lock (as a screen does, on the main thread) sees every post in one thread.
TEST_F(SubhowlPluginThreadingTest, TwoInstancesRenderOnTwoThreadsWhileAThirdIsMadeAndFreed) {
    auto first = makeRig(48000), second = makeRig(44100);
    ASSERT_TRUE(first->instance && second->instance);
    unitOf(*first).conductor()->filterCutoffControl()->setMidiControllers({74});
    // What only MIDI from the host's audio threads announces (a new instance announces its parameters on
    // the thread that makes it).
    std::vector<std::string> seenByAScreen;  // no lock: main-queue state
    auto& center = LocalNotificationCenter::shared()->center();
    std::atomic<int> announced{0};  // only for the loop below to wait on: the main queue runs when it runs
    std::vector<NotificationCenter::ObserverToken> tokens;
    for (const auto& name : {LocalNotificationCenter::modWheelViaMIDI(), LocalNotificationCenter::pitchBendViaMIDI(),
                             LocalNotificationCenter::midiController()})
        tokens.push_back(center.addObserver(name, nullptr, [&](const Notification& n) {
            seenByAScreen.push_back(n.name);
            announced.fetch_add(1, std::memory_order_relaxed);
        }));

    std::atomic<bool> stop{false};
    std::atomic<long> firstCalls{0}, secondCalls{0};
    std::thread firstAudio([&] { renderUntil(*first, stop, firstCalls); });
    std::thread secondAudio([&] { renderUntil(*second, stop, secondCalls); });
    // What the audio threads announce reaches the main queue later: the host goes on until some has arrived.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int round = 0; round < 3 || firstCalls.load() < 20 || secondCalls.load() < 20 ||
                        (announced.load(std::memory_order_relaxed) == 0 && std::chrono::steady_clock::now() < deadline);
         ++round) {
        auto third = makeRig(96000);
        ASSERT_TRUE(third->instance);
        third->add(0, {0x90, 40, 90});
        third->run(512);
    }
    stop = true;
    firstAudio.join();
    secondAudio.join();
    first.reset();
    second.reset();  // the last instance: the plug-in's main-queue thread has ended
    for (const auto& token : tokens) center.removeObserver(token);
    EXPECT_FALSE(seenByAScreen.empty());
}

// The unit's delayed restore (what its full state schedules for the platform's hosts; the LV2 restore performs
// it at once) is being applied on the plug-in's main queue when the host ends the instance: the instance's end
// waits for that work, so the unit ends with the host's call (inside the instance's scope).
TEST_F(SubhowlPluginThreadingTest, TheDelayedRestoreRacingCleanupEndsTheUnitInTheHostsCall) {
    DispatchTestClock clock;
    // The restore announces its first value, then waits until the host has begun to end the instance.
    std::mutex mutex;
    std::condition_variable changed;
    bool armed = false, restoring = false, ending = false, ended = false;
    auto token = LocalNotificationCenter::shared()->center().addObserver(
        BaseParameter(BaseParameter::volume).identifier(), nullptr, [&](const Notification& n) {
            std::unique_lock lock(mutex);
            if (!armed || *n.value<float>(LocalNotificationCenter::normalizedKey) != 0.25f) return;
            armed = false;
            restoring = true;
            changed.notify_all();
            changed.wait(lock, [&] { return ending; });
            // The rest of the restore comes after the host's call, had that call not waited for it.
            changed.wait_for(lock, std::chrono::milliseconds(300), [&] { return ended; });
        });
    std::thread::id endedOn;  // the thread the unit ended on
    LV2PluginDefinition noting = definition();
    noting.makeUnit = [&] {
        return std::shared_ptr<AUAudioUnit>(new SubhowlAudioUnit(SubhowlAudioUnit::description(), 0),
                                            [&](AUAudioUnit* unit) {
                                                {
                                                    std::lock_guard lock(mutex);
                                                    endedOn = std::this_thread::get_id();
                                                }
                                                delete unit;
                                            });
    };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        auto rig = std::make_unique<LV2InstanceRig>(noting, 48000, defaultControls());
        ASSERT_TRUE(rig->instance);
        auto& unit = unitOf(*rig);
        const auto& volume = unit.conductor()->volumeMasterControl()->param();
        volume->setValue(0.25f);
        const auto state = unit.fullState();
        volume->setValue(0.75f);
        {
            std::lock_guard lock(mutex);
            restoring = ending = ended = false;
            armed = true;
        }
        unit.setFullState(state);
        clock.advance(SubhowlAudioUnit::kStateRestoreDelay);
        {
            std::unique_lock lock(mutex);
            ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return restoring; }))
                << "the restore never ran";
            ending = true;
            changed.notify_all();
        }
        rig.reset();
        std::lock_guard lock(mutex);
        EXPECT_EQ(endedOn, std::this_thread::get_id()) << "the unit did not end in the host's cleanup call";
        ended = true;
        changed.notify_all();
    }
    LocalNotificationCenter::shared()->center().removeObserver(token);
}
