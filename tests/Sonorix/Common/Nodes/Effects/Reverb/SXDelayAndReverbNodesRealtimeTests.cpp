#include "AllocationCounter.h"
#include "EffectNodeTable.h"
#include "OfflineChainRig.h"
#include "RealtimeRenderLoop.h"
#include "SonorixEngineFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>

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

    std::atomic<bool> done{false};
    std::thread controller([&] {
        std::minstd_rand random(5);
        for (int i = 0; !done.load(); ++i) {
            const auto& m = allEffectNodeMembers()[std::size_t(i) % chain.size()];
            auto& h = chain[std::size_t(i) % chain.size()];
            const auto parameters = m.parameters;
            for (AUParameterAddress a = 0; a < parameters.size(); ++a)
                h.setValue(a, std::uniform_real_distribution<double>(parameters[a].lower, parameters[a].upper)(random));
            h.setRampDuration(0.001 * (i % 20));
            if (i % 5 == 0) h.clear();
            if (i % 11 == 0) h.toggle->stop();
            if (i % 11 == 3) h.toggle->start();
            if (i % 37 == 0) {
                h.unit->deallocateRenderResources();
                h.unit->allocateRenderResources();
            }
            std::this_thread::yield();
        }
    });
    AllocationCounter::reset();
    bool finite = true;
    {
        AllocationCounter::Scope watch;
        for (int cycle = 0; cycle < 400; ++cycle) {
            loop.renderOnce();
            for (float v : loop.left) finite = finite && std::isfinite(v);
        }
    }
    done = true;
    controller.join();
    EXPECT_EQ(AllocationCounter::count(), 0u);
    EXPECT_TRUE(finite);
}

}  // namespace
