/*
 * Drives one stereo tremolo kernel through 64 in-place cycles of 512 frames, giving both ramps a
 * target before each, and expects the allocation count to stay at zero.
 */
#include "SXTremoloDSP.h"

#include "AllocationCounter.h"
#include "SXTable.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The tremolo renders without allocating while its frequency and depth glide, started or stopped.
TEST(SXTremoloDSPRealtime, RenderingAllocatesNothing) {
    std::unique_ptr<SXTremoloDSP> dsp(static_cast<SXTremoloDSP*>(createTremoloDSP(2, 44100)));
    const SXTable table(SXTableType::positiveSine, 0, 4096);
    dsp->setupWaveform(uint32_t(table.count()));
    for (int64_t i = 0; i < table.count(); ++i) dsp->setWaveformValue(uint32_t(i), table[i]);
    dsp->init(2, 44100);
    std::vector<float> left(512, 0.5f), right(512, 0.5f);
    AudioBufferListStorage list(2);
    list.list()->mBuffers[0] = {1, 512 * 4, left.data()};
    list.list()->mBuffers[1] = {1, 512 * 4, right.data()};
    dsp->setBuffers(list.list(), list.list());  // in place, as the unit allows
    AudioTimeStamp timestamp{};

    AllocationCounter::reset();
    for (int cycle = 0; cycle < 64; ++cycle) {
        // The frequency target flips every cycle, while depth goes to 1 on every third and 0.2
        // otherwise; passing false makes both glide instead of jump.
        dsp->setParameter(SXTremoloDSP::frequencyAddress, cycle % 2 ? 3.0f : 30.0f, false);
        dsp->setParameter(SXTremoloDSP::depthAddress, cycle % 3 ? 0.2f : 1.0f, false);
        if (cycle == 20) dsp->stop();
        if (cycle == 40) dsp->start();
        // The scope opens after the setters and the stop or start, so it spans only the render
        // call and the time stamp's advance.
        AllocationCounter::Scope watch;
        dsp->processWithEvents(&timestamp, 512, nullptr);
        timestamp.mSampleTime += 512;
    }
    EXPECT_EQ(AllocationCounter::count(), 0u);
}

}  // namespace
