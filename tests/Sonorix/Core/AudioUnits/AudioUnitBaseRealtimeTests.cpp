/*
 * Renders a gain generator through an engine on a null device and requires that the counted render
 * cycles allocate nothing. A render loop drives the engine by hand, which lets parameter changes
 * and scheduled events be placed before each cycle.
 */
#include "AVAudioEngine.h"
#include "AVAudioUnit.h"
#include "AllocationCounter.h"
#include "NullAudioDevice.h"
#include "SXComponent.h"
#include "TestGainGeneratorUnit.h"
#include "RealtimeRenderLoop.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The unit base, its kernel and the ramps render without allocating, with parameter changes and render
// events arriving between and inside the cycles.
TEST(AudioUnitBaseRealtime, RenderingWithRampsAndEventsAllocatesNothing) {
    registerComponent<TestGainGenerator>();
    std::shared_ptr<AVAudioUnit> node;
    AVAudioUnit::instantiate(componentDescriptionOf<TestGainGenerator>(), 0,
                             [&](std::shared_ptr<AVAudioUnit> u, std::exception_ptr) { node = u; });
    ASSERT_NE(node, nullptr);
    auto unit = std::dynamic_pointer_cast<TestGainGeneratorUnit>(node->auAudioUnit());
    auto gain = parameterForKey(*unit->parameterTree(), "gain");

    const auto format = *AVAudioFormat::standardFormat(44100, 2);
    auto engine = AVAudioEngine::make(std::make_shared<NullAudioDevice>());
    engine->attach(node);
    engine->connect(node, engine->outputNode(), 0, 0, format);
    RealtimeRenderLoop loop(engine, format);
    auto renderOnce = [&] { return loop.renderOnce(); };
    // One cycle runs before the counter is reset, so what a first render sets up does not count.
    ASSERT_EQ(renderOnce(), AVAudioEngineManualRenderingStatus::success);
    unit->setParameterImmediatelyWithAddress(TestGainDSP::rampDurationAddress, 0.005f);
    unit->setParameterImmediatelyWithAddress(TestGainDSP::frequencyAddress, 440);

    AllocationCounter::reset();
    for (int cycle = 0; cycle < 64; ++cycle) {
        gain->setValue(cycle % 2 ? 0.2f : 0.9f);  // a ramp on the caller's thread
        // The offset runs from 0 to 444 frames past the current sample time: cycle 12 gives 444,
        // cycle 14 gives 37.
        const auto t = engine->manualRenderingSampleTime() + 37 * (cycle % 13);
        unit->scheduleParameterBlock()(t, 0, TestGainDSP::gainAddress, 0.5f);  // an event inside the cycle
        // Opened after both changes, so the watched span holds the render and not the calls that
        // ask for the changes.
        AllocationCounter::Scope watch;
        ASSERT_EQ(renderOnce(), AVAudioEngineManualRenderingStatus::success);
    }
    EXPECT_EQ(AllocationCounter::count(), 0u);
}

}  // namespace
