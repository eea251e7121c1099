/*
 * Renders one long effect chain on the test's thread while a second thread keeps changing it, then
 * checks that the render cycles allocated nothing and gave finite samples. The chain is built,
 * made the output and rendered once before the second thread starts, so setup stays out of the
 * count. An atomic flag ends that thread, which is joined before the results are judged.
 */
#include "AllocationCounter.h"
#include "FilterNodeTable.h"
#include "OfflineChainRig.h"
#include "RealtimeRenderLoop.h"
#include "SXAmplitudeEnvelope.h"
#include "SXAutoWah.h"
#include "SXBitCrusher.h"
#include "SXClipper.h"
#include "SXDistortion.h"
#include "SXDynaRageCompressor.h"
#include "SXDynamicRangeCompressor.h"
#include "SXPitchShifter.h"
#include "SXRingModulator.h"
#include "SXTanhDistortion.h"
#include "SXTimePitch.h"
#include "SXVariSpeed.h"
#include "SonorixEngineFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>

namespace {

using SXEffectNodesRealtime = SonorixEngineFixture;

// A sine through every node of the dynamics, distortion, pitch and time family in series renders without allocating
// after its first cycle while another thread changes their values, stops and starts them.
TEST_F(SXEffectNodesRealtime, TheChainRendersWithoutAllocatingWhileAnotherThreadChangesIt) {
    OfflineChainRig rig;
    auto source = rig.source(0.5f, 220);
    auto tanh = SXTanhDistortion::make(source);
    auto shifter = SXPitchShifter::make(tanh, 5);
    auto compressor = SXDynamicRangeCompressor::make(shifter, 4, -20);
    auto tube = SXDynaRageCompressor::make(compressor, 2, -10);
    auto envelope = SXAmplitudeEnvelope::make(tube);
    auto wah = SXAutoWah::make(envelope, 0.5);
    auto clipper = SXClipper::make(wah, 0.8);
    auto crusher = SXBitCrusher::make(clipper);
    auto distortion = SXDistortion::make(crusher);
    auto ring = SXRingModulator::make(distortion, 300, 500, 0.5, 0.5);
    auto varispeed = SXVariSpeed::make(ring, 1.5);
    auto timePitch = SXTimePitch::make(varispeed, 0.75, 300);
    // The envelope lets no sound through until it is started, so without this the stages after it
    // would process silence.
    envelope->start();
    std::vector<FilterNodeHandle> handles{filterNodeHandle(tanh),       filterNodeHandle(shifter),
                                          filterNodeHandle(compressor), filterNodeHandle(envelope),
                                          filterNodeHandle(wah),        filterNodeHandle(clipper),
                                          filterNodeHandle(crusher)};
    SXManager::setOutput(timePitch);
    RealtimeRenderLoop loop(SXManager::engine(), SXSettings::audioFormat());
    ASSERT_EQ(loop.renderOnce(), AVAudioEngineManualRenderingStatus::success);
    // The fatal checks come before the thread exists. They return from the test, and destroying a
    // thread that was not joined would end the program.
    ASSERT_TRUE(tube->internalAU()->isSetUp());

    std::atomic<bool> done{false};
    std::thread controller([&] {
        std::minstd_rand random(5);
        std::uniform_real_distribution<double> unit(0, 1);
        // With seven handles and steps of 11, each handle gets its turn at both stop and start
        // within 77 passes.
        for (int i = 0; !done.load(); ++i) {
            auto& h = handles[std::size_t(i) % handles.size()];
            // Scales the current value by 0.9 to 1.1, so it drifts instead of jumping, while the
            // next line varies the ramp from 0 to 19 ms.
            h.setValue(0, h.value(0) * (0.9 + 0.2 * unit(random)));
            h.setRampDuration(0.001 * (i % 20));
            tube->setRatio(1 + 10 * unit(random));
            distortion->setRingModMix(unit(random));
            ring->setFrequency1(100 + 1000 * unit(random));
            varispeed->setRate(0.5 + 1.5 * unit(random));
            timePitch->setRate(0.5 + 1.5 * unit(random));
            timePitch->setPitch(2400 * (unit(random) - 0.5));
            timePitch->setOverlap(3 + 13 * unit(random));
            // Odd and even passes pick different nodes: pass 0 stops the time pitch and pass 18
            // starts it, pass 13 stops the varispeed and pass 31 starts it.
            if (i % 13 == 0) i % 2 ? varispeed->stop() : timePitch->stop();
            if (i % 13 == 5) i % 2 ? varispeed->start() : timePitch->start();
            if (i % 11 == 0) h.toggle->stop();
            if (i % 11 == 3) h.toggle->start();
            std::this_thread::yield();
        }
    });
    AllocationCounter::reset();
    // Gathered in a flag and checked after the join, because a failing assertion in the loop could
    // itself allocate.
    bool finite = true;
    {
        AllocationCounter::Scope watch;
        for (int cycle = 0; cycle < 300; ++cycle) {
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
