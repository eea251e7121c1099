// The instrument's run() as a host calls it on its audio thread, with every kind of event a host sends:
// after the first call it neither allocates nor takes a lock.
#include "AllocationCounter.h"
#include "LockCounter.h"
#include "SubhowlPluginFixture.h"

#include <gtest/gtest.h>

namespace {

class SubhowlPluginRealtimeTest : public SubhowlPluginFixture {};

constexpr uint32_t kBlock = 256;

}  // namespace

TEST_F(SubhowlPluginRealtimeTest, RunNeitherAllocatesNorLocksAfterItsFirstCallWhateverTheEvents) {
    auto rig = makeRig();
    ASSERT_TRUE(rig->instance);
    auto& unit = unitOf(*rig);
    const auto& conductor = unit.conductor();
    conductor->filterCutoffControl()->setMidiControllers({74});
    conductor->volumeMasterControl()->setMidiControllers({7});
    AUEventSampleTime sampleTime = 0;

    // One block with an event at every frame: notes, bound and unbound controllers, the mod wheel, the
    // pedal and the pitch wheel from the MIDI port, a parameter event from the host at every frame too, and
    // a control port that moved since the last call.
    const auto eventsAtEveryFrame = [&](int call) {
        for (uint32_t f = 0; f < kBlock; ++f) {
            const auto v = uint8_t((f * 7 + uint32_t(call)) % 128);
            switch ((f + uint32_t(call)) % 8) {
                case 0: rig->add(f, {0x90, uint8_t(36 + f % 24), 100}); break;
                case 1: rig->add(f, {0x80, uint8_t(36 + (f + 11) % 24), 0}); break;
                case 2: rig->add(f, {0xB0, 74, v}); break;
                case 3: rig->add(f, {0xB0, 7, uint8_t(64 + v / 2)}); break;
                case 4: rig->add(f, {0xB0, 20, v}); break;
                case 5: rig->add(f, {0xB0, 1, v}); break;
                case 6: rig->add(f, {0xB0, 64, uint8_t(f % 16 < 8 ? 127 : 0)}); break;
                default: rig->add(f, {0xE0, v, uint8_t(127 - v)}); break;
            }
            const auto which = BaseParameter::parameterOrder()[(f + uint32_t(call)) % BaseParameter::caseCount];
            unit.scheduleParameter(sampleTime + f, 0, AUParameterAddress(which.rawValue()), float(f % 10) / 10);
        }
        rig->controls[std::size_t(call) % rig->controls.size()] += call % 2 ? 0.01f : -0.01f;
    };
    const auto runCounting = [&](uint32_t frames) {
        AllocationCounter::reset();
        LockCounter::reset();
        {
            AllocationCounter::Scope allocations;
            LockCounter::Scope locks;
            rig->instance->run(frames);
        }
        rig->clearMIDI();
        sampleTime += frames;
        return std::pair{AllocationCounter::count(), LockCounter::count()};
    };

    eventsAtEveryFrame(0);
    runCounting(kBlock);  // the first call may settle what the events touch first
    for (int call = 1; call < 24; ++call) {
        SCOPED_TRACE(call);
        eventsAtEveryFrame(call);
        const auto [allocations, locks] = runCounting(kBlock);
        EXPECT_EQ(allocations, 0u);
        if (LockCounter::countsLocks()) { EXPECT_EQ(locks, 0u); }
    }
    // Calls of one frame, each with a control port moved: a parameter event at every frame.
    for (int call = 0; call < 64; ++call) {
        SCOPED_TRACE(call);
        rig->controls[std::size_t(call) % rig->controls.size()] += call % 2 ? 0.01f : -0.01f;
        rig->add(0, {0xB0, uint8_t(call % 2 ? 74 : 21), uint8_t(call)});
        const auto [allocations, locks] = runCounting(1);
        EXPECT_EQ(allocations, 0u);
        if (LockCounter::countsLocks()) { EXPECT_EQ(locks, 0u); }
    }
}
