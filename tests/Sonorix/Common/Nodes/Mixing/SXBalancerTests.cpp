#include "SXBalancer.h"

#include "AudioComponentDescriptions.h"
#include "KernelBuffers.h"
#include "OfflineChainRig.h"
#include "SignalAnalysis.h"
#include "SonorixEngineFixture.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

using namespace SignalAnalysis;
using SXBalancerTest = SonorixEngineFixture;

// Once settled, the balancer's output is as loud as its comparator at the input's frequency; stopped, it passes
// the input. The comparator keeps feeding what it fed before.
TEST_F(SXBalancerTest, FollowsTheComparatorsLevelAndPassesWhenStopped) {
    OfflineChainRig rig;
    auto input = rig.source(0.9f, 220);
    auto comparator = rig.source(0.1f, 330);
    auto other = SXBalancer::make(comparator, rig.source(0.2f, 440));
    auto balancer = SXBalancer::make(input, comparator);
    ASSERT_TRUE(balancer->internalAU());
    const auto description = SXBalancer::ComponentDescription();
    EXPECT_EQ(description.componentType, fourCC("aumx"));
    EXPECT_EQ(description.componentSubType, fourCC("blnc"));
    EXPECT_EQ(balancer->internalAU()->componentName(), "Local SXBalancer");
    EXPECT_EQ(balancer->internalAU()->inputBusses()->count(), 2u);
    EXPECT_EQ(SXManager::engine()->outputConnectionPoints(comparator->outputNode(), 0).size(), 2u);

    rig.play(balancer);
    const auto out = rig.renderChannels(44100);
    for (const auto& channel : out) {
        EXPECT_NEAR(decibels(rms(slice(channel, 22050, 22050))), decibels(0.1 / std::sqrt(2.0)), 0.5);
        EXPECT_NEAR(dominantFrequency(slice(channel, 22050, 16384), 44100, 20, 0, 16384), 220.0, 1.0);
    }
    balancer->stop();
    EXPECT_FALSE(balancer->isStarted());
    const auto passed = rig.render(8192);
    EXPECT_NEAR(peak(passed), 0.9, 1e-3);
    EXPECT_NEAR(dominantFrequency(passed, 44100, 20, 0, 8192), 220.0, 3.0);
}

// A one-channel comparator under a stereo input: the missing comparator channel reads as silence, so the one
// balance module (which sees the channels in turn) settles half the comparator's power under the input's.
TEST_F(SXBalancerTest, AComparatorNarrowerThanTheInputReadsAsSilenceOnItsMissingChannels) {
    SXBalancerDSPKernel kernel;
    kernel.init(2, 44100);
    KernelBuffers signal(2, 44100), comparator(1, 44100);
    // Copied into the lists' own memory.
    const auto tone = sine(220, 44100, 44100, 0.8), other = sine(330, 44100, 44100, 0.4);
    std::copy(tone.begin(), tone.end(), signal.in[0].begin());
    std::copy(tone.begin(), tone.end(), signal.in[1].begin());
    std::copy(other.begin(), other.end(), comparator.in[0].begin());
    kernel.setBuffers(signal.inList(), signal.outList());
    kernel.setComparatorBuffers(comparator.inList());
    AudioTimeStamp timestamp{};
    kernel.processWithEvents(&timestamp, 44100, nullptr);
    for (const auto& channel : signal.out)
        EXPECT_NEAR(decibels(rms(slice(channel, 22050, 22050))), decibels(0.4 / std::sqrt(2.0)) - 3.0103, 0.5);
}

}  // namespace
