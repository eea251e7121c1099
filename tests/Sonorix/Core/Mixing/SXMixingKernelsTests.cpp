#include "SXAutoPannerDSP.h"
#include "SXStereoFieldLimiterDSP.h"

#include "KernelBuffers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace {

constexpr UInt32 kMixFrames = 64;

void renderMix(SXDSPBase& dsp, AudioBufferList* in, AudioBufferList* out, UInt32 frames = kMixFrames) {
    dsp.setBuffers(in, out);
    AudioTimeStamp timestamp{};
    dsp.processWithEvents(&timestamp, frames, nullptr);
}

// A stereo block: left 0.8, right -0.2 (so that sums and swaps are told apart).
KernelBuffers stereoBlock() {
    KernelBuffers b(2, kMixFrames);
    std::fill(b.in[0].begin(), b.in[0].end(), 0.8f);
    std::fill(b.in[1].begin(), b.in[1].end(), -0.2f);
    return b;
}

// The limiter's mix as a table of amounts, into separate output memory and in place.
TEST(SXStereoFieldLimiterDSP, MixesEachSideWithAShareOfTheOther) {
    struct Case {
        float amount, left, right;
    };
    const Case cases[] = {
        {0, 0.8f, -0.2f},                       // unchanged
        {1, 0.3f, 0.3f},                        // (L + R) / 2 on both
        {0.5f, 0.75f * 0.8f - 0.05f, -0.15f + 0.2f},
        {2, -0.2f, 0.8f},                       // swapped
        {-1, 1.5f * 0.8f + 0.1f, -0.3f - 0.4f}, // 1.5 L - 0.5 R: wider
    };
    for (const Case& c : cases) {
        for (bool inPlace : {false, true}) {
            std::unique_ptr<SXDSPBase> dsp(createStereoFieldLimiterDSP(2, 44100));
            dsp->setParameter(SXStereoFieldLimiterDSP::amountAddress, c.amount, true);
            auto b = stereoBlock();
            renderMix(*dsp, b.inList(), inPlace ? b.inList() : b.outList());
            const auto& out = inPlace ? b.in : b.out;
            for (UInt32 i = 0; i < kMixFrames; ++i) {
                ASSERT_NEAR(out[0][i], c.left, 1e-6) << c.amount << (inPlace ? " in place" : "");
                ASSERT_NEAR(out[1][i], c.right, 1e-6) << c.amount << (inPlace ? " in place" : "");
            }
            EXPECT_EQ(dsp->getParameter(SXStereoFieldLimiterDSP::amountAddress), c.amount);
        }
    }
}

// Stopped, the input is copied into the output memory the host gave (the lists keep pointing there); an output
// with no memory is pointed at the input. One channel passes, and only its own buffer is touched.
TEST(SXStereoFieldLimiterDSP, StoppedCopiesIntoHostMemoryAndOneChannelStaysAlone) {
    std::unique_ptr<SXDSPBase> dsp(createStereoFieldLimiterDSP(2, 44100));
    dsp->stop();
    auto b = stereoBlock();
    renderMix(*dsp, b.inList(), b.outList());
    EXPECT_EQ(b.outList()->mBuffers[0].mData, b.out[0].data());
    EXPECT_EQ(b.out[0], b.in[0]);
    EXPECT_EQ(b.out[1], b.in[1]);
    b.outList()->mBuffers[1].mData = nullptr;
    renderMix(*dsp, b.inList(), b.outList());
    EXPECT_EQ(b.outList()->mBuffers[1].mData, b.in[1].data());

    std::unique_ptr<SXDSPBase> mono(createStereoFieldLimiterDSP(1, 44100));
    KernelBuffers one(1, kMixFrames);
    one.fill(0.6f);
    renderMix(*mono, one.inList(), one.outList());
    for (float v : one.out[0]) ASSERT_FLOAT_EQ(v, 0.6f);
}

// Hands a table to the panner's kernel and allocates it again, as the node and the unit do.
std::unique_ptr<SXAutoPannerDSP> pannerWith(const std::vector<float>& table, int channels = 2) {
    std::unique_ptr<SXAutoPannerDSP> dsp(static_cast<SXAutoPannerDSP*>(createAutoPannerDSP(channels, 44100)));
    dsp->setupWaveform(uint32_t(table.size()));
    for (std::size_t i = 0; i < table.size(); ++i) dsp->setWaveformValue(uint32_t(i), table[i]);
    dsp->init(channels, 44100);
    return dsp;
}

// The pan position is (2x - 1) x depth of the table value x, through an equal-power law: depth 0 keeps the
// centre (0.707 a side) whatever the table; a table of ones at depth 0.5 sits at 0.5; depth 3 is used as given.
TEST(SXAutoPannerDSP, PansByTheTableTimesTheDepth) {
    struct Case {
        float tableValue, depth, pan;
    };
    const Case cases[] = {{1, 0, 0}, {0.2f, 0, 0}, {1, 0.5f, 0.5f}, {0, 0.5f, -0.5f}, {0.5f, 1, 0}, {1, 3, 3}};
    for (const Case& c : cases) {
        auto dsp = pannerWith(std::vector<float>(256, c.tableValue));
        dsp->setParameter(SXAutoPannerDSP::depthAddress, c.depth, true);
        dsp->setParameter(SXAutoPannerDSP::frequencyAddress, 500, true);
        auto b = stereoBlock();
        renderMix(*dsp, b.inList(), b.outList());
        EXPECT_FLOAT_EQ(dsp->panner()->pan, c.pan) << c.tableValue << " x " << c.depth;
        const double p = (double(c.pan) + 1) / 2;
        EXPECT_NEAR(b.out[0].back(), 0.8 * std::cos(std::numbers::pi * p / 2), 1e-5);
        EXPECT_NEAR(b.out[1].back(), -0.2 * std::sin(std::numbers::pi * p / 2), 1e-5);
        EXPECT_EQ(dsp->getParameter(SXAutoPannerDSP::frequencyAddress), 500.0f);
    }
}

// Stopped, or without a table, the input is copied into the host's memory; one channel feeds both sides of the
// panner and keeps the left, its own buffer the only one touched.
TEST(SXAutoPannerDSP, PassesWhenStoppedOrWithoutATableAndOneChannelStaysAlone) {
    auto stopped = pannerWith(std::vector<float>(256, 1.0f));
    stopped->stop();
    std::unique_ptr<SXDSPBase> tableless(createAutoPannerDSP(2, 44100));
    for (SXDSPBase* dsp : {static_cast<SXDSPBase*>(stopped.get()), tableless.get()}) {
        auto b = stereoBlock();
        renderMix(*dsp, b.inList(), b.outList());
        EXPECT_EQ(b.out[0], b.in[0]);
        EXPECT_EQ(b.out[1], b.in[1]);
    }
    auto mono = pannerWith(std::vector<float>(256, 1.0f), 1);
    mono->setParameter(SXAutoPannerDSP::depthAddress, 0.5f, true);
    KernelBuffers one(1, kMixFrames);
    one.fill(0.6f);
    renderMix(*mono, one.inList(), one.outList());
    EXPECT_NEAR(one.out[0].back(), 0.6 * std::cos(std::numbers::pi * 0.75 / 2), 1e-5);
}

}  // namespace
