#include "SXDCBlock.h"

#include "KernelBuffers.h"
#include "OfflineChainRig.h"
#include "AudioComponentDescriptions.h"
#include "SXDCBlockDSP.h"
#include "SignalAnalysis.h"
#include "SonorixEngineFixture.h"

#include <cmath>
#include <memory>

namespace {

using SXDCBlockTest = SonorixEngineFixture;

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
        for (std::size_t f = 1; f < channel.size(); ++f) ASSERT_LE(channel[f], channel[f - 1]);
    }
    dsp->stop();
    EXPECT_FALSE(dsp->isPlaying());
    dsp->process(4096, 0);
    for (auto& channel : b.out)
        for (float s : channel) ASSERT_EQ(s, 0.5f);
}

TEST(SXDCBlockDSP, SilenceStaysSilentAndAnEmptyCallWritesNothing) {
    auto dsp = dcBlockKernel(2);
    KernelBuffers b(2, 64);
    dsp->setBuffers(b.inList(), b.outList());
    dsp->process(0, 0);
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
    EXPECT_EQ(three.out[0], two.out[0]);
    EXPECT_NE(three.out[1], two.out[1]);
    EXPECT_LT(three.out[2][255], three.out[1][255]);  // the shared filter sees twice the samples
}

TEST(SXDCBlockDSP, ANewInitStartsFromFreshFilters) {
    auto dsp = dcBlockKernel(1);
    KernelBuffers b(1, 128);
    b.fill(0.5f);
    dsp->setBuffers(b.inList(), b.outList());
    dsp->process(128, 0);
    dsp->deinit();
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
    EXPECT_LT(SignalAnalysis::peak(SignalAnalysis::slice(out, 6144, 2048)), 0.001);

    node->stop();
    auto stopped = rig.render(1024);
    EXPECT_NEAR(SignalAnalysis::rms(stopped), 0.5, 1e-6);
}

}  // namespace
