#include "AllocationCounter.h"
#include "FilterKernelTable.h"
#include "KernelBuffers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <random>
#include <thread>

// Every member renders without allocating after its first cycle while another thread changes its targets, its
// ramp duration and clears it; under the thread sanitizer the same run shows the hand-off free of races.
TEST(SXFilterKernelsRealtime, RenderingAllocatesNothingWhileAnotherThreadChangesAndClearsTheKernel) {
    constexpr UInt32 kFrames = 256;
    for (const auto& member : filterKernelMembers()) {
        std::unique_ptr<SXDSPBase> dsp(member.create(2, 44100));
        KernelBuffers buffers(2, kFrames);
        std::minstd_rand random(1);
        for (auto& channel : buffers.in)
            for (float& v : channel) v = std::uniform_real_distribution<float>(-1, 1)(random);
        dsp->setBuffers(buffers.inList(), buffers.outList());
        dsp->handOff().setRendering(true);
        AudioTimeStamp timestamp{};
        dsp->processWithEvents(&timestamp, kFrames, nullptr);

        std::atomic<bool> done{false};
        std::thread controller([&] {
            std::minstd_rand values(2);
            for (int i = 0; !done.load(); ++i) {
                for (AUParameterAddress a = 0; a < member.parameters.size(); ++a) {
                    const SXFilterParameter& p = member.parameters[a];
                    dsp->setParameter(a, std::uniform_real_distribution<float>(p.lower, p.upper)(values), i % 5 == 0);
                }
                dsp->setParameter(member.parameters.size(), 0.001f * float(i % 50), false);
                // As the unit asks for it: through the hand-off, applied at the top of a render cycle.
                if (i % 7 == 0) dsp->handOff().perform([k = dsp.get()] { k->clear(); });
                dsp->handOff().freeRetired();
                std::this_thread::yield();
            }
        });
        AllocationCounter::reset();
        {
            AllocationCounter::Scope watch;
            for (int cycle = 0; cycle < 300; ++cycle) {
                timestamp.mSampleTime += kFrames;
                dsp->processWithEvents(&timestamp, kFrames, nullptr);
            }
        }
        done = true;
        controller.join();
        EXPECT_EQ(AllocationCounter::count(), 0u) << member.name;
        for (float v : buffers.out[0]) ASSERT_TRUE(std::isfinite(v)) << member.name;
        dsp->handOff().setRendering(false);
        // Initialised again with no render running (as render resources are allocated anew), it renders on.
        dsp->init(2, 48000);
        dsp->processWithEvents(&timestamp, kFrames, nullptr);
        for (float v : buffers.out[1]) ASSERT_TRUE(std::isfinite(v)) << member.name;
    }
}
