#include "ChainUnderChange.h"
#include "FilterNodeTable.h"
#include "OfflineChainRig.h"
#include "RealtimeRenderLoop.h"
#include "SonorixEngineFixture.h"

#include <gtest/gtest.h>

namespace {

using SXFilterNodesRealtime = SonorixEngineFixture;

// A sine through every member in series renders without allocating after its first cycle while another thread
// changes every member's targets and ramp duration, clears it, stops and starts it, and now and then takes its
// render resources away and gives them back (a re-initialised kernel). Under the thread sanitizer the same run
// shows the nodes, the units and the kernels' hand-off free of races.
TEST_F(SXFilterNodesRealtime, EveryMemberRendersWithoutAllocatingWhileAnotherThreadChangesClearsAndReinitialisesIt) {
    OfflineChainRig rig;
    std::shared_ptr<SXNode> previous = rig.source(0.5f, 220);
    std::vector<FilterNodeHandle> chain;
    for (const auto& m : filterNodeMembers()) {
        chain.push_back(m.make(previous));
        previous = chain.back().node;
    }
    SXManager::setOutput(previous);
    RealtimeRenderLoop loop(SXManager::engine(), SXSettings::audioFormat());
    ASSERT_EQ(loop.renderOnce(), AVAudioEngineManualRenderingStatus::success);

    const auto parametersOf = [](std::size_t member) -> std::span<const SXFilterParameter> {
        return filterNodeMembers()[member].kernel().parameters;
    };
    const auto result = renderWhileChanging(loop, chain, parametersOf, 3);
    EXPECT_EQ(result.allocations, 0u);
    EXPECT_TRUE(result.finite);
}

}  // namespace
