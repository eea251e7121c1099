/*
 * Tests a filter that removes a constant offset from a signal, first as a bare DSP kernel and then
 * as a node rendered through the engine. The kernel tests create a kernel, hand it buffers with
 * setBuffers, call process with a frame count and an offset, and read the result from the output
 * buffers. The strictest one steps Soundpipe's dcblock module beside the kernel and demands
 * identical samples.
 */
#include "SXDCBlock.h"

#include "KernelBuffers.h"
#include "OfflineChainRig.h"
#include "AudioComponentDescriptions.h"
#include "SXDCBlockDSP.h"
#include "SignalAnalysis.h"
#include "SonorixEngineFixture.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

using SXDCBlockTest = SonorixEngineFixture;

// The caller owns the kernel through the returned pointer. Its rate of 44100 is the one the
// reference module is given in the layout test.
std::unique_ptr<SXDSPBase> dcBlockKernel(int channels) {
    return std::unique_ptr<SXDSPBase>(createDCBlockDSP(channels, 44100));
}

TEST(SXDCBlockDSP, AConstantDecaysWhileStartedAndPassesWhileStopped) {
    auto dsp = dcBlockKernel(2);
    EXPECT_TRUE(dsp->isPlaying());
    EXPECT_TRUE(dsp->isSetUp());
    KernelBuffers b(2, 4096);
    b.fill(0.5f);
    dsp->setBuffers(b.inList(), b.outList());
    dsp->process(4096, 0);
    for (auto& channel : b.out) {
        EXPECT_NEAR(channel[0], 0.5f, 1e-6);  // the step passes at once, then fades
        EXPECT_LT(std::fabs(channel[4095]), 0.001f);
        // The fade may never turn upwards, so each sample is held against the one before it.
        for (std::size_t f = 1; f < channel.size(); ++f) ASSERT_LE(channel[f], channel[f - 1]);
    }
    dsp->stop();
    EXPECT_FALSE(dsp->isPlaying());
    // The output buffers still hold the faded signal from the first call, so reading 0.5
    // throughout shows that a stopped kernel copies its input and doesn't just leave the output
    // alone.
    dsp->process(4096, 0);
    for (auto& channel : b.out)
        for (float s : channel) ASSERT_EQ(s, 0.5f);
}

TEST(SXDCBlockDSP, SilenceStaysSilentAndAnEmptyCallWritesNothing) {
    auto dsp = dcBlockKernel(2);
    KernelBuffers b(2, 64);
    dsp->setBuffers(b.inList(), b.outList());
    dsp->process(0, 0);
    // The test writes nothing to the output itself, so -9 is what the buffers start with, and
    // finding it still there shows that a call of zero frames touched nothing.
    EXPECT_EQ(b.out[0][0], -9.0f);
    dsp->process(64, 0);
    for (auto& channel : b.out) EXPECT_TRUE(SignalAnalysis::isSilent(channel, 0));
    EXPECT_EQ(dsp->getParameter(0), 0.0f);
}

// Channels after the first share one filter, so with three channels their states interleave.
TEST(SXDCBlockDSP, ChannelsAfterTheFirstShareOneFilter) {
    auto shared = dcBlockKernel(3);
    auto alone = dcBlockKernel(2);
    KernelBuffers three(3, 256), two(2, 256);
    three.fill(0.5f);
    two.fill(0.5f);
    shared->setBuffers(three.inList(), three.outList());
    alone->setBuffers(two.inList(), two.outList());
    shared->process(256, 0);
    alone->process(256, 0);
    // Channel 0 has a filter to itself and is unaffected by a third channel. The second filter
    // steps once per frame with two channels but twice with three, so channel 1 comes out
    // differently.
    EXPECT_EQ(three.out[0], two.out[0]);
    EXPECT_NE(three.out[1], two.out[1]);
    EXPECT_LT(three.out[2][255], three.out[1][255]);  // the shared filter sees twice the samples
}

// The kernel runs a whole call with the filters' memories held aside; every layout must come out bit for bit as
// the module stepped sample by sample (channel 0 through one filter, the others in turn through the second), for
// any call length and offset, and a stopped call must leave the memories where they are.
TEST(SXDCBlockDSP, EveryLayoutFiltersExactlyAsTheModuleSampleBySample) {
    // Divides evenly by each call length. With calls of 300 there are four: the third, from frame
    // 600, is passed through, and the fourth, from 900, must carry on with the memories as frame
    // 599 left them.
    constexpr uint32_t kFrames = 1200;
    for (int channels : {1, 2, 3})
        for (uint32_t call : {1u, 5u, 300u}) {
            SCOPED_TRACE(testing::Message() << channels << " channels, calls of " << call);
            auto dsp = dcBlockKernel(channels);
            KernelBuffers b(UInt32(channels), kFrames);
            // Each channel gets its own sine rate (0.01, 0.03 and 0.05 radians per frame) on a 0.3
            // offset, so swapped channels can't match.
            for (int c = 0; c < channels; ++c)
                for (uint32_t f = 0; f < kFrames; ++f) b.in[c][f] = 0.3f + 0.6f * std::sin(float(f) * (0.01f + 0.02f * c));
            dsp->setBuffers(b.inList(), b.outList());

            sp_data* sp = nullptr;
            sp_create(&sp);
            sp->sr = 44100;
            sp_dcblock* filters[2] = {};
            // Taken by reference so that the create call stores its pointer in the array, where
            // the compute and destroy calls find it.
            for (auto*& filter : filters) {
                sp_dcblock_create(&filter);
                sp_dcblock_init(sp, filter);
            }
            // Starting from a copy of the input means stopped calls need no work: their frames
            // already hold the passed-through samples.
            std::vector<std::vector<float>> expected = b.in;
            for (uint32_t from = 0; from < kFrames; from += call) {
                const uint32_t count = std::min(call, kFrames - from);
                const bool stopped = from / call % 4 == 2;  // every fourth call passes through
                if (stopped) dsp->stop(); else dsp->start();
                dsp->process(count, from);
                // Frames are the outer loop because channels 1 and 2 step the same filter in turn;
                // going channel by channel would feed it in another order and change the result.
                for (uint32_t f = from; !stopped && f < from + count; ++f)
                    for (int c = 0; c < channels; ++c) sp_dcblock_compute(sp, filters[c == 0 ? 0 : 1], &b.in[c][f], &expected[c][f]);
            }
            EXPECT_EQ(b.out, expected);
            for (auto*& filter : filters) sp_dcblock_destroy(&filter);
            sp_destroy(&sp);
        }
}

TEST(SXDCBlockDSP, ANewInitStartsFromFreshFilters) {
    auto dsp = dcBlockKernel(1);
    KernelBuffers b(1, 128);
    b.fill(0.5f);
    dsp->setBuffers(b.inList(), b.outList());
    dsp->process(128, 0);
    dsp->deinit();
    // The earlier 128 frames have let the output sink, so a filter that kept its memory would not
    // begin at 0.5 again.
    dsp->init(1, 48000);
    dsp->process(1, 0);
    EXPECT_NEAR(b.out[0][0], 0.5f, 1e-6);
}

TEST_F(SXDCBlockTest, TheNodeHasAnEmptyTreeAndStartsAndStops) {
    auto node = SXDCBlock::make();
    ASSERT_TRUE(node->internalAU());
    EXPECT_EQ(node->avAudioUnit(), node->avAudioNode());
    EXPECT_TRUE(node->internalAU()->parameterTree()->allParameters().empty());
    EXPECT_TRUE(node->internalAU()->canProcessInPlace());
    auto d = SXDCBlock::ComponentDescription();
    EXPECT_EQ(d.componentSubType, fourCC("dcbk"));
    EXPECT_TRUE(node->isStarted());
    node->stop();
    EXPECT_FALSE(node->isStarted());
    node->start();
    EXPECT_TRUE(node->isStarted());

    SXDCBlock idle;  // no unit: nothing to start
    idle.start();
    EXPECT_FALSE(idle.isStarted());
}

TEST_F(SXDCBlockTest, AnOffsetSourceLosesItsOffsetThroughTheEngine) {
    OfflineChainRig rig;
    auto source = rig.source(0.5f);
    auto node = SXDCBlock::make(source);
    rig.play(node);
    auto out = rig.render(8192);
    EXPECT_GT(out[0], 0.4f);
    // Looks at the last quarter of the render, frames 6144 to 8191, when the offset has had time
    // to fade.
    EXPECT_LT(SignalAnalysis::peak(SignalAnalysis::slice(out, 6144, 2048)), 0.001);

    node->stop();
    auto stopped = rig.render(1024);
    EXPECT_NEAR(SignalAnalysis::rms(stopped), 0.5, 1e-6);
}

}  // namespace
