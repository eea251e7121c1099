#include "ChainUnderChange.h"
#include "EffectNodeTable.h"
#include "OfflineChainRig.h"
#include "RealtimeRenderLoop.h"
#include "SonorixEngineFixture.h"

#include <gtest/gtest.h>

namespace {

using SXDelayAndReverbNodesRealtime = SonorixEngineFixture;

// A sine through every delay, chorus, flanger, phaser and reverb in series renders without allocating after its first cycle while
// another thread changes their targets and ramp durations, clears them, stops and starts them, and now and then
// takes their render resources away and gives them back. Under the thread sanitizer the same run shows the
// nodes, the units and the kernels' hand-off free of races.
TEST_F(SXDelayAndReverbNodesRealtime, EveryMemberRendersWithoutAllocatingWhileAnotherThreadChangesAndClearsIt) {
    OfflineChainRig rig;
    std::shared_ptr<SXNode> previous = rig.source(0.5f, 220);
    std::vector<FilterNodeHandle> chain;
    for (const auto& m : allEffectNodeMembers()) {
        chain.push_back(m.make(previous));
        previous = chain.back().node;
    }
    SXManager::setOutput(previous);
    RealtimeRenderLoop loop(SXManager::engine(), SXSettings::audioFormat());
    ASSERT_EQ(loop.renderOnce(), AVAudioEngineManualRenderingStatus::success);

    const auto parametersOf = [](std::size_t member) -> std::span<const SXFilterParameter> {
        return allEffectNodeMembers()[member].parameters;
    };
    const auto result = renderWhileChanging(loop, chain, parametersOf, 5);
    EXPECT_EQ(result.allocations, 0u);
    EXPECT_TRUE(result.finite);
}

}  // namespace
