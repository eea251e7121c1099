/*
 * Counts allocations while the panner renders 48 cycles: sixteen gliding, sixteen stopped and
 * sixteen started again with one output buffer.
 */
#include "SXPannerDSP.h"

#include "AllocationCounter.h"
#include "KernelBuffers.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Gliding, stopped and short of channels, the panner renders without allocating.
TEST(SXPannerDSPRealtime, RenderingAllocatesNothing) {
    std::unique_ptr<SXPannerDSP> dsp(static_cast<SXPannerDSP*>(createPannerDSP(2, 44100)));
    KernelBuffers buffers(2, 512);
    buffers.fill(0.5f);
    dsp->setBuffers(buffers.inList(), buffers.outList());
    dsp->setParameter(SXPannerDSP::rampDurationAddress, 0.01f, false);
    AudioTimeStamp timestamp{};
    AllocationCounter::reset();
    for (int cycle = 0; cycle < 48; ++cycle) {
        // The target alternates, and a glide of 0.01 s, about 441 frames, ends within a 512-frame
        // cycle, so the next change starts a new glide.
        dsp->setParameter(SXPannerDSP::panAddress, cycle % 2 ? 0.8f : -0.8f, false);
        if (cycle == 16) dsp->stop();
        if (cycle == 32) {
            dsp->start();
            buffers.outList()->mNumberBuffers = 1;
        }
        // Opened after the setters, so what they allocate is not counted.
        AllocationCounter::Scope watch;
        dsp->processWithEvents(&timestamp, 512, nullptr);
        timestamp.mSampleTime += 512;
    }
    EXPECT_EQ(AllocationCounter::count(), 0u);
}

}  // namespace
