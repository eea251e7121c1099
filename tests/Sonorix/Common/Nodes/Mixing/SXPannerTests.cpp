/*
 * Checks SXPanner from its parameter description down to the rendered channels. The kernel's pan
 * ramp is inspected directly to tell a value that is pending from one already reached, and tones
 * or constant levels show the resulting gains. The node stores pan and ramp duration itself and
 * forwards them to its unit when it has one.
 */
#include "SXPanner.h"

#include "AUParameterHelpers.h"
#include "AudioComponentDescriptions.h"
#include "OfflineChainRig.h"
#include "SXPannerDSP.h"
#include "SignalAnalysis.h"
#include "SonorixEngineFixture.h"

#include <cmath>
#include <memory>

namespace {

using SXPannerTest = SonorixEngineFixture;

// Needs a node with a unit: a directly constructed SXPanner has none to dereference.
SXPannerDSP& kernelOf(const SXPanner& node) { return *static_cast<SXPannerDSP*>(node.internalAU()->kernel()); }

TEST_F(SXPannerTest, TheUnitDescribesItsOnePanParameter) {
    auto node = SXPanner::make();
    ASSERT_TRUE(node->internalAU());
    auto params = node->internalAU()->parameterTree()->allParameters();
    ASSERT_EQ(params.size(), 1u);
    auto pan = params[0];
    EXPECT_EQ(pan->identifier(), "pan");
    EXPECT_EQ(pan->displayName(), "Panning. A value of -1 is hard left, and a value of 1 is hard right, and 0 is center.");
    EXPECT_EQ(pan->address(), 0u);
    EXPECT_EQ(pan->minValue(), -1);
    EXPECT_EQ(pan->maxValue(), 1);
    EXPECT_EQ(pan->unit(), kAudioUnitParameterUnit_Generic);
    EXPECT_EQ(pan->flags(), 0xC2000000u);
    EXPECT_EQ(pan->value(), 0);
    EXPECT_EQ(node->panParameter(), pan);

    const auto d = SXPanner::ComponentDescription();
    EXPECT_EQ(d.componentType, fourCC("aufx"));
    EXPECT_EQ(d.componentSubType, fourCC("pan2"));
    EXPECT_EQ(d.componentManufacturer, fourCC("Snrx"));
    EXPECT_TRUE(node->internalAU()->canProcessInPlace());
    EXPECT_EQ(node->avAudioUnit(), node->avAudioNode());
    EXPECT_EQ(node->internalAU()->rampDuration(), 0);
    EXPECT_EQ(SXPanner::panRange, (ClosedRange<double>{-1, 1}));
}

TEST_F(SXPannerTest, TheInitialPanIsSetAtOnceAndLaterOnesGlide) {
    auto node = SXPanner::make(nullptr, 0.5);
    auto& dsp = kernelOf(*node);
    EXPECT_EQ(node->pan(), 0.5);
    // The value is already 0.5 and not merely pending, so the first sound does not glide in from
    // the centre.
    EXPECT_EQ(dsp.panRamp().getValue(), 0.5f);
    EXPECT_EQ(dsp.panRamp().getDurationInSamples(), 10000);  // the node's duration is not sent until written
    EXPECT_EQ(node->rampDuration(), SXSettings::rampDuration());

    node->internalAU()->allocateRenderResources();  // while the unit does not render a change is taken at once
    node->setPan(-0.5);
    EXPECT_EQ(dsp.panRamp().getPendingTarget(), -0.5f);
    // The write only sets a target; the ramp's current value has not moved, as nothing has been
    // rendered.
    EXPECT_EQ(dsp.panRamp().getValue(), 0.5f);

    // An unchanged value sends nothing: the kernel keeps what it was given meanwhile.
    node->internalAU()->setParameterImmediatelyWithAddress(SXPannerDSP::panAddress, 0.25f);
    node->setPan(-0.5);
    EXPECT_EQ(dsp.panRamp().getPendingTarget(), 0.25f);

    node->setPan(2);  // passed on unclamped
    EXPECT_EQ(node->pan(), 2);
    EXPECT_EQ(dsp.panRamp().getPendingTarget(), 2.0f);

    node->setRampDuration(0.5);
    EXPECT_EQ(node->rampDuration(), 0.5);
    EXPECT_EQ(node->internalAU()->rampDuration(), 0.5);
    // 0.5 s at 44100 Hz is 22050 samples, replacing the kernel's own 10000.
    EXPECT_EQ(dsp.panRamp().getDurationInSamples(), 22050);
}

// Without a unit the setters keep their values for the getters, and start() has no effect on
// isStarted().
TEST_F(SXPannerTest, ANodeWithoutUnitOnlyStores) {
    SXPanner idle(0.3);
    idle.setPan(-1);
    idle.setRampDuration(2);
    idle.start();
    EXPECT_EQ(idle.pan(), -1);
    EXPECT_EQ(idle.rampDuration(), 2);
    EXPECT_FALSE(idle.isStarted());
    EXPECT_FALSE(idle.internalAU());
}

// The same tone on both channels comes out at the left and right gains of the pan.
TEST_F(SXPannerTest, LeftAndRightLevelsFollowThePanAcrossItsRange) {
    OfflineChainRig rig;
    auto node = SXPanner::make(rig.source(0.5f, 440), -1);
    // About 44 frames at 44100 Hz, so each glide is long over when the second half of the 4096
    // frames is measured.
    node->setRampDuration(0.001);
    rig.play(node);
    for (double pan : {-1.0, -0.5, 0.0, 0.25, 1.0}) {
        node->setPan(pan);
        auto out = rig.renderChannels(4096);
        // Maps pan from -1..1 to 0..1, the fraction of a quarter turn. Left follows the cosine and
        // right the sine, so their squares always add up to the same power. A pan of 0.25 gives p
        // = 0.625, hence about 0.278 left and 0.416 right.
        const double p = (pan + 1) / 2;
        EXPECT_NEAR(SignalAnalysis::peak(SignalAnalysis::slice(out[0], 2048, 2048)), 0.5 * std::cos(M_PI / 2 * p), 1e-3)
            << "pan " << pan;
        EXPECT_NEAR(SignalAnalysis::peak(SignalAnalysis::slice(out[1], 2048, 2048)), 0.5 * std::sin(M_PI / 2 * p), 1e-3)
            << "pan " << pan;
    }
}

// The node's ramp duration is never written here, so the kernel's 10000 samples apply. Gliding
// from 0.5 to -0.5, the pan passes 0 at frame 5000, where each gain is sqrt(0.5), and has arrived
// by frame 11000.
TEST_F(SXPannerTest, AGlideInTheEngineTakesTheKernelsDurationAndStoppingPasses) {
    OfflineChainRig rig;
    auto node = SXPanner::make(rig.source(0.5f), 0.5);
    rig.play(node);
    auto out = rig.renderChannels(512);
    EXPECT_NEAR(out[0][0], 0.5 * std::cos(M_PI / 2 * 0.75), 1e-6);  // no glide from the centre

    node->setPan(-0.5);
    out = rig.renderChannels(12000);
    EXPECT_NEAR(out[0][5000], 0.5 * std::sqrt(0.5), 1e-3);  // half way: centred
    EXPECT_NEAR(out[0][11000], 0.5 * std::cos(M_PI / 2 * 0.25), 1e-6);
    EXPECT_NEAR(out[1][11000], 0.5 * std::sin(M_PI / 2 * 0.25), 1e-6);

    node->stop();
    EXPECT_FALSE(node->isStarted());
    out = rig.renderChannels(512);
    // Exactly the input level on both channels, whatever the pan, since a stopped panner passes
    // its input through.
    EXPECT_EQ(out[0][100], 0.5f);
    EXPECT_EQ(out[1][100], 0.5f);
    node->start();
    EXPECT_TRUE(node->isStarted());
}

}  // namespace
