#include "AudioComponentDescriptions.h"
#include "OfflineChainRig.h"
#include "ReverbAnalysis.h"
#include "SXChorus.h"
#include "SXFlanger.h"
#include "SXStereoDelay.h"
#include "SXZitaReverb.h"
#include "SignalAnalysis.h"
#include "SonorixEngineFixture.h"
#include "TestGainGeneratorUnit.h"

#include <gtest/gtest.h>

namespace {

using SXDelayChainTest = SonorixEngineFixture;

// The chorus's and flanger's statics come from their exported single-precision constants.
static_assert(SXChorus::defaultDryWetMix == 0.25 && SXChorus::feedbackRange == ClosedRange<double>{0, 0.95f} &&
              SXChorus::frequencyRange == ClosedRange<double>{0.1f, 10} && SXChorus::rampDurationAddress == 4 &&
              SXChorus::chorusModeAddress == 5);
static_assert(SXFlanger::defaultDryWetMix == 0.5 && SXFlanger::feedbackRange == ClosedRange<double>{-0.95f, 0.95f});
static_assert(kSXChorus_DefaultDryWetMix == 0.25f && kSXFlanger_DefaultDryWetMix == 0.5f &&
              kSXChorus_MinFeedback == 0 && kSXFlanger_MinFeedback == -0.95f && kSXChorus_MaxFrequency == 10);
static_assert(SXStereoDelay::timeRange == ClosedRange<double>{0, 2} && SXStereoDelay::defaultDryWetMix == 0.5 &&
              SXStereoDelay::rampDurationAddress == 4);

}  // namespace

TEST_F(SXDelayChainTest, NodesReachTheirKernelsWithTheirOwnSettings) {
    auto chorus = SXChorus::make(nullptr, 2, 0.5, 0.3, 0.4, 2);
    ASSERT_TRUE(chorus->internalAU());
    EXPECT_EQ(chorus->internalAU()->componentName(), "Local SXChorus");
    EXPECT_EQ(chorus->ComponentDescription().componentSubType, fourCC("chrs"));
    EXPECT_EQ(chorus->chorusMode(), 2);
    EXPECT_EQ(chorus->internalAU()->kernel()->getParameter(5), 2.0f);
    chorus->setChorusMode(0);
    EXPECT_EQ(chorus->internalAU()->kernel()->getParameter(5), 0.0f);
    EXPECT_FLOAT_EQ(chorus->internalAU()->kernel()->getParameter(2), 0.3f);

    // The mode is a parameter of the unit like the others, reached by key and through its tree.
    ASSERT_TRUE(chorus->chorusModeParameter());
    EXPECT_EQ(chorus->chorusModeParameter()->address(), 5u);
    chorus->setValue(NSNumber(3), "chorusMode");
    EXPECT_EQ(chorus->chorusMode(), 3);
    EXPECT_EQ(chorus->value("chorusMode").value<int>(), 3);
    EXPECT_EQ(chorus->internalAU()->kernel()->getParameter(5), 3.0f);
    EXPECT_EQ(chorus->chorusModeParameter()->value(), 3.0f);
    chorus->chorusModeParameter()->setValue(1);  // as a host sets it
    EXPECT_EQ(chorus->internalAU()->kernel()->getParameter(5), 1.0f);

    auto flanger = SXFlanger::make(nullptr, 1, 0.25, -3);
    EXPECT_EQ(flanger->feedback(), -3);
    EXPECT_FLOAT_EQ(flanger->internalAU()->kernel()->getParameter(2), -0.95f);

    auto delay = SXStereoDelay::make(nullptr, 9, 3, 0.5, 0.25, true);
    EXPECT_EQ(delay->internalAU()->componentName(), "Local SXStereoDelay");
    EXPECT_TRUE(delay->pingPong());
    EXPECT_EQ(delay->internalAU()->kernel()->getParameter(3), 1.0f);
    EXPECT_EQ(delay->internalAU()->kernel()->getParameter(0), 2.0f);
    delay->setPingPong(false);
    EXPECT_EQ(delay->internalAU()->kernel()->getParameter(3), 0.0f);
}

// A tone burst through chorus, stereo delay and Zita reverb, rendered offline: the echoes come at the delay time
// on top of the chorus, and the reverb's tail decays after the input stops.
TEST_F(SXDelayChainTest, ASineThroughChorusStereoDelayAndReverbEchoesAndDecays) {
    OfflineChainRig rig;
    auto source = rig.source(0.5f, 440);
    auto chorus = SXChorus::make(source);
    auto delay = SXStereoDelay::make(chorus, 2, 0.3, 0.5, 0.5);
    auto reverb = SXZitaReverb::make(delay, 20, 200, 1, 1, 6000, 315, 0, 1500, 0, 0.2);
    rig.play(reverb);
    const double rate = SXSettings::sampleRate();
    const auto burst = rig.renderChannels(std::size_t(0.1 * rate));
    std::dynamic_pointer_cast<TestGainGeneratorUnit>(source->avAudioUnit()->auAudioUnit())
        ->setParameterImmediatelyWithAddress(TestGainDSP::gainAddress, 0);  // the source falls silent
    const auto after = rig.renderChannels(std::size_t(2.5 * rate));
    ASSERT_FALSE(burst.empty());
    const auto& left = after[0];
    for (float v : left) ASSERT_TRUE(std::isfinite(v));
    // The burst's echo lands 0.3 s after it started: louder there than just before.
    const auto window = [&](double from, double length) {
        return SignalAnalysis::rms(SignalAnalysis::slice(left, std::size_t((from - 0.1) * rate), std::size_t(length * rate)));
    };
    EXPECT_GT(window(0.32, 0.05), 2 * window(0.22, 0.05));
    // The tail falls steadily (the second echo at 0.6 s is a quarter of the first at most).
    EXPECT_GT(window(0.9, 0.2), window(2.3, 0.2) * 10);
    EXPECT_GT(window(2.3, 0.2), 0.0);
}
