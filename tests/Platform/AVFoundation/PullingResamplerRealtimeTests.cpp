/*
 * Counts the heap allocations made while a resampler renders and expects none, even as its ratio
 * keeps changing. Each case sets the resampler up for its longest call, then repeatedly may start
 * a glide, picks a call length and renders a pulled sine inside a counting scope. The test's own
 * buffers are created beforehand, because an allocation inside the scope would be counted too.
 */
#include "AllocationCounter.h"
#include "PullingResampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

struct GlideCase {
    uint32_t maxFrames;
    bool ragged;  // render calls of any length up to maxFrames, not all of maxFrames
    unsigned seed;
    int cycles;
};

void PrintTo(const GlideCase& c, std::ostream* os) {
    *os << (c.ragged ? "calls of up to " : "calls of ") << c.maxFrames << " frames, seed " << c.seed << ", " << c.cycles
        << " cycles";
}

std::string glideCaseName(const testing::TestParamInfo<GlideCase>& info) {
    const GlideCase& c = info.param;
    // GoogleTest needs unique names within a suite. The cycle count is not part of the name, so
    // cases differing only in cycles would clash.
    return (c.ragged ? "RaggedUpTo" : "Calls") + std::to_string(c.maxFrames) + "Seed" + std::to_string(c.seed);
}

// Rates change between render calls at arbitrary moments, mid-glide too, as a control thread changes them: libsoxr
// must have grown, at set-up, every buffer such a stream can ever fill. These patterns made it grow one while
// rendering.
class PullingResamplerGlides : public testing::TestWithParam<GlideCase> {};

TEST_P(PullingResamplerGlides, RatesChangingMidGlideAllocateNothingWhileRendering) {
    if (!AllocationCounter::countsMalloc()) {
        GTEST_SKIP() << "libsoxr allocates through malloc, not counted here";
    }
    const GlideCase c = GetParam();
    PullingResampler resampler;
    ASSERT_TRUE(resampler.allocate(2, c.maxFrames, 4.0, 1.0, true));
    resampler.setRatio(1, 0);
    resampler.anchor(0);
    std::mt19937 random(c.seed);
    std::vector<float> left(c.maxFrames), right(c.maxFrames);
    float* out[] = {left.data(), right.data()};
    double ratio = 1, phase = 0;
    auto sine = [&](double, uint32_t count, AudioBufferList* list, bool* silent) {
        for (uint32_t ch = 0; ch < list->mNumberBuffers; ++ch)
            for (uint32_t k = 0; k < count; ++k)
                static_cast<float*>(list->mBuffers[ch].mData)[k] = float(std::sin(phase + 0.01 * k));
        // Advances once per pull, after all channels are filled, so they carry the same wave and
        // the next pull continues it: 100 frames add 1.0.
        phase += 0.01 * count;
        *silent = false;
        return noErr;
    };
    std::size_t allocations = 0;
    for (int cycle = 0; cycle < c.cycles; ++cycle) {
        if (random() % 2) {
            // Gives 0.5 to 2.375 in steps of 0.125. These are exact in binary, so the comparison
            // below reliably spots an unchanged ratio.
            const double next = 0.5 + double(random() % 16) / 8;
            if (next != ratio) resampler.setRatio(next, 256);
            ratio = next;
        }
        const uint32_t frames = c.ragged ? 1 + uint32_t(random() % c.maxFrames) : c.maxFrames;
        AllocationCounter::reset();
        {
            // Only render is watched; the setRatio call above goes uncounted.
            AllocationCounter::Scope watch;
            ASSERT_EQ(resampler.render(out, 2, frames, ratio, sine), noErr);
        }
        allocations += AllocationCounter::count();
    }
    EXPECT_EQ(allocations, 0u);
}

INSTANTIATE_TEST_SUITE_P(RenderPathAllocations, PullingResamplerGlides,
                         testing::Values(GlideCase{4096, false, 1, 400}, GlideCase{4096, false, 2, 250},
                                         GlideCase{4096, true, 2, 1000}),
                         glideCaseName);

}  // namespace
