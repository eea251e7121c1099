/*
 * Checks SXFader both as a node and as sound: parameter tests compare what the node reports with
 * what its kernel holds, while sound tests put it behind a source on an OfflineChainRig and
 * compare rendered samples with computed ones. The source is a constant level unless a frequency
 * is given, so an output sample divided by that level is the gain at that frame. Automation runs
 * through the node's parameterAutomation(): points are queued first, startAutomation sets them
 * going, and the next renders carry them out.
 */
#include "SXFader.h"

#include "AudioComponentDescriptions.h"
#include "OfflineChainRig.h"
#include "SXFaderDSP.h"
#include "SonorixEngineFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using SXFaderTest = SonorixEngineFixture;

// The cast is unchecked and internalAU() is dereferenced, so pass only nodes that have their unit,
// such as those from make().
SXFaderDSP& kernelOf(const SXFader& node) { return *static_cast<SXFaderDSP*>(node.internalAU()->kernel()); }

TEST_F(SXFaderTest, TheUnitDescribesItsSevenParameters) {
    // The gain range is shared by the class and read while a node is made. Moving it to {0, 4}
    // after make() must not reach this node, so the table still expects a maximum of 2 for both
    // gains.
    SXFader::setGainRange({0, 2});
    auto node = SXFader::make();
    SXFader::setGainRange({0, 4});
    ASSERT_TRUE(node->internalAU());
    auto params = node->internalAU()->parameterTree()->allParameters();
    struct Expected {
        const char* identifier;
        const char* name;
        AUValue min, max;
        AudioUnitParameterUnit unit;
    };
    const Expected expected[] = {
        {"leftGain", "Left Gain", 0, 2, kAudioUnitParameterUnit_LinearGain},
        {"rightGain", "Right Gain", 0, 2, kAudioUnitParameterUnit_LinearGain},
        {"taper", "Taper", 0.1f, 10, kAudioUnitParameterUnit_Generic},
        {"skew", "Skew", 0, 1, kAudioUnitParameterUnit_Generic},
        {"offset", "Offset", 0, 1000000000, kAudioUnitParameterUnit_Generic},
        {"flipStereo", "Flip Stereo", 0, 1, kAudioUnitParameterUnit_Boolean},
        {"mixToMono", "Mix To Mono", 0, 1, kAudioUnitParameterUnit_Boolean},
    };
    ASSERT_EQ(params.size(), 7u);
    // The index serves as the expected address too, so the rows must stay in address order, 0 for
    // leftGain up to 6 for mixToMono.
    for (std::size_t a = 0; a < 7; ++a) {
        EXPECT_EQ(params[a]->identifier(), expected[a].identifier);
        EXPECT_EQ(params[a]->displayName(), expected[a].name);
        EXPECT_EQ(params[a]->address(), a);
        EXPECT_EQ(params[a]->minValue(), expected[a].min);
        EXPECT_EQ(params[a]->maxValue(), expected[a].max);
        EXPECT_EQ(params[a]->unit(), expected[a].unit);
        EXPECT_EQ(params[a]->flags(), 0xC2000000u);
    }
    EXPECT_EQ(node->leftGainParameter(), params[0]);
    EXPECT_EQ(node->mixToMonoParameter(), params[6]);
    const auto d = SXFader::ComponentDescription();
    EXPECT_EQ(d.componentType, fourCC("aufx"));
    EXPECT_EQ(d.componentSubType, fourCC("fder"));
    EXPECT_TRUE(node->internalAU()->canProcessInPlace());
    EXPECT_TRUE(node->parameterAutomation());
    EXPECT_TRUE(node->isStarted());
}

// The gain given to make() is stored as leftGain and rightGain, while gain() stays at 1 and dB()
// at 0. An input of 0.8 at 0.5 gives 0.4.
TEST_F(SXFaderTest, TheInitialGainGoesToBothChannelsAndGainIsKeptApart) {
    OfflineChainRig rig;
    auto node = SXFader::make(rig.source(0.8f), 0.5);
    EXPECT_EQ(node->leftGain(), 0.5);
    EXPECT_EQ(node->rightGain(), 0.5);
    EXPECT_EQ(node->gain(), 1);
    EXPECT_EQ(node->dB(), 0);
    rig.play(node);
    auto out = rig.renderChannels(512);
    EXPECT_FLOAT_EQ(out[0][0], 0.4f);
    EXPECT_FLOAT_EQ(out[1][511], 0.4f);

    node->setGain(0.25);
    // The kernel already holds the new value before a render has taken place. One gain write sets
    // both channels there, yet the node's own leftGain keeps its 0.5.
    EXPECT_EQ(kernelOf(*node).getParameter(SXFaderDSP::leftGainAddress), 0.25f);
    EXPECT_EQ(kernelOf(*node).getParameter(SXFaderDSP::rightGainAddress), 0.25f);
    EXPECT_EQ(node->leftGain(), 0.5);
    // 20 * log10(0.25) is -12.0412.
    EXPECT_NEAR(node->dB(), -12.0412, 1e-4);
    out = rig.renderChannels(512);
    EXPECT_FLOAT_EQ(out[0][0], 0.2f);  // a direct change applies at the next cycle

    // The way back: 10^(-6 / 20) is 0.501187, so dB is another view of gain and not a value of its
    // own.
    node->setDB(-6);
    EXPECT_NEAR(node->gain(), 0.501187, 1e-6);
}

// Every value property is reached by key; every write is sent, an unchanged one too.
TEST_F(SXFaderTest, TheValuePropertiesArePublishedByKeyAndAlwaysSent) {
    auto node = SXFader::make();
    // The order of the keys is compared as well as their names.
    EXPECT_EQ(node->publishedKeys(), (std::vector<std::string>{"gain", "leftGain", "rightGain", "dB", "taper", "skew",
                                                               "offset", "flipStereo", "mixToMono"}));
    node->setValue(NSNumber(0.3), "rightGain");
    EXPECT_EQ(node->rightGain(), 0.3);
    node->setValue(NSNumber(true), "mixToMono");
    EXPECT_EQ(kernelOf(*node).getParameter(SXFaderDSP::mixToMonoAddress), 1.0f);
    node->setValue(NSNumber(-6.0), "dB");
    EXPECT_NEAR(node->value("gain").value<double>(), 0.501187, 1e-6);
    int told = 0;
    auto observation = node->observe("taper", [&](const NSNumber&) { ++told; });
    node->setTaper(2);
    // Changes the kernel behind the node's back. If the node skipped an unchanged value, the
    // kernel would still read 5 after the next line.
    kernelOf(*node).setParameter(SXFaderDSP::taperAddress, 5, false);
    node->setTaper(2);  // unchanged, yet sent again
    EXPECT_EQ(kernelOf(*node).getParameter(SXFaderDSP::taperAddress), 2.0f);
    // Both writes through the node notify the observer, the repeated one included; the write
    // straight to the kernel does not.
    EXPECT_EQ(told, 2);
}

// The stopped output must equal the input exactly, with no tolerance, so no gain arithmetic
// touches it. The gain survives the stop: after start(), 0.8 * 0.25 gives 0.2 again.
TEST_F(SXFaderTest, StoppedItPassesTheAudio) {
    OfflineChainRig rig;
    auto node = SXFader::make(rig.source(0.8f), 0.25);
    rig.play(node);
    node->stop();
    EXPECT_FALSE(node->isStarted());
    auto out = rig.renderChannels(512);
    for (auto& channel : out) EXPECT_EQ(channel, std::vector<float>(512, 0.8f));
    node->start();
    EXPECT_TRUE(node->isStarted());
    EXPECT_FLOAT_EQ(rig.render(512)[0], 0.2f);
}

// One call expands into a point per parameter, sharing sample time, anchor and ramp length. An
// omitted shape value adds no point: with only a skew of 0.3 there are three, the skew and then
// the two gains.
TEST_F(SXFaderTest, AutomationPointsPutShapeValuesBeforeTheGains) {
    auto node = SXFader::make();
    auto* automation = node->parameterAutomation();
    node->addAutomationPoint(0.5, 100, 7, 64, std::nullopt, 0.3);
    ASSERT_EQ(automation->numberOfPoints(), 3);
    const AUParameterAddress expected[] = {SXFaderDSP::skewAddress, SXFaderDSP::leftGainAddress,
                                           SXFaderDSP::rightGainAddress};
    for (int i = 0; i < 3; ++i) {
        const AutomationPoint p = automation->point(i);
        EXPECT_EQ(p.address, expected[i]);
        EXPECT_EQ(p.sampleTime, 100);
        EXPECT_EQ(p.anchorTime, 7);
        EXPECT_EQ(p.rampDuration, 64u);
    }
    EXPECT_FLOAT_EQ(automation->point(0).value, 0.3f);
    EXPECT_FLOAT_EQ(automation->point(2).value, 0.5f);
    // Taper, skew and offset are all given here, so five points follow the first three: taper
    // lands at index 3, offset at 5, and the total is 8.
    node->addAutomationPoint(1, 200, 0, 0, 2.0, 0.1, 250);
    EXPECT_EQ(automation->numberOfPoints(), 8);
    EXPECT_EQ(automation->point(3).address, SXFaderDSP::taperAddress);
    EXPECT_EQ(automation->point(5).address, SXFaderDSP::offsetAddress);
    EXPECT_EQ(automation->point(5).value, 250);
}

TEST_F(SXFaderTest, WithoutParametersOrAfterDetachNothingIsAutomated) {
    // Constructed directly instead of through make(), so it has no parameter addresses: adding a
    // point logs a message and creates no automation.
    SXFader bare(1, 1, 0, 0);
    bare.addAutomationPoint(0.5, 0, 0, 0);
    EXPECT_TRUE(logged("Param addresses aren't valid"));
    EXPECT_FALSE(bare.parameterAutomation());
    bare.setGain(0.5);  // only stored
    EXPECT_EQ(bare.gain(), 0.5);
    bare.startAutomation(nullptr, nullptr);

    auto node = SXFader::make();
    // Detaching drops the automation, and the start, stop and add calls that follow must cope with
    // its absence.
    node->detach();
    EXPECT_FALSE(node->parameterAutomation());
    node->startAutomation(nullptr, nullptr);
    node->stopAutomation();
    node->addAutomationPoint(0.5, 0, 0, 0);
}

// An immediate point reaches the kernel in the first render after the start.
TEST_F(SXFaderTest, AnImmediatePointLandsInTheFirstCycle) {
    OfflineChainRig rig;
    auto node = SXFader::make(rig.source(1.0f));
    rig.play(node);
    // One cycle runs before the point is added, so the point meets an engine that is already
    // rendering.
    rig.render(512);
    node->addAutomationPoint(0.125, AUEventSampleTimeImmediate, 0, 0);
    node->startAutomation(nullptr, nullptr);
    // With an input of 1.0 and no ramp the first sample is the gain itself, and 0.125 is exact in
    // binary, so no tolerance is needed.
    EXPECT_EQ(rig.render(512)[0], 0.125f);
}

// A fade-in from silence with taper 2 and skew 0.5, due at frame 1000 over 2048 frames: the gain measured on a
// constant input follows the curve from exactly that frame.
TEST_F(SXFaderTest, AnAutomatedFadeInFollowsItsCurveFrameByFrame) {
    OfflineChainRig rig;
    auto node = SXFader::make(rig.source(0.5f), 0);
    rig.play(node);
    constexpr int64_t kStart = 1000;
    constexpr uint32_t kLength = 2048;
    node->addAutomationPoint(1, kStart, 0, kLength, 2.0, 0.5);
    // Anchoring the automation at sample time 0 makes the point's time of 1000 the same as index
    // 1000 in the output.
    node->startAutomation(AVAudioTime::make(int64_t(0), 44100.0), nullptr);
    const auto out = rig.renderChannels(4096);
    for (std::size_t c = 0; c < 2; ++c) {
        for (std::size_t i = 0; i < 4096; ++i) {
            double expected = 0;
            if (i >= std::size_t(kStart) + kLength) {
                expected = 1;
            } else if (i >= std::size_t(kStart)) {
                // x runs from 0 towards 1 over the ramp, and the skew of 0.5 weighs the two curves
                // equally. At frame 2024 x is 0.5, g is 0.25, h is about 0.2929 and the gain about
                // 0.2714.
                const float x = float(i - kStart) / float(kLength);
                const float g = std::pow(x, 2.0f);
                const double h = 1.0 - std::pow(std::fabs(double(x) - 1.0), 0.5);
                expected = float(0.5 * g + 0.5 * h);
            }
            ASSERT_NEAR(out[c][i] / 0.5, expected, 1e-6) << "channel " << c << " frame " << i;
        }
    }
}

}  // namespace
