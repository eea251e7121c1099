/*
 * Follows the tremolo's frequency, depth, ramp duration and waveform from the node through its
 * unit's parameter tree into the kernel, then measures the rendered sound. The state tests read
 * the kernel's ramps and table directly, with no engine running. There, whether render resources
 * are allocated decides if a changed value is taken at once or waits as a ramp target. The sound
 * tests play the node through an offline rig and measure level, swing and frequency of the output.
 */
#include "SXTremolo.h"

#include "AudioComponentDescriptions.h"
#include "OfflineChainRig.h"
#include "SXTremoloDSP.h"
#include "SignalAnalysis.h"
#include "SonorixEngineFixture.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

using SXTremoloTest = SonorixEngineFixture;

// The cast is unchecked: the node must have a unit, and that unit's kernel must be an
// SXTremoloDSP. The reference is good only while the node keeps its unit alive.
SXTremoloDSP& kernelOf(const SXTremolo& node) { return *static_cast<SXTremoloDSP*>(node.internalAU()->kernel()); }

TEST_F(SXTremoloTest, TheUnitIsRegisteredLocallyWithItsTwoParameters) {
    auto node = SXTremolo::make();
    ASSERT_TRUE(node->internalAU());
    EXPECT_EQ(node->internalAU()->componentName(), "Local SXTremolo");
    EXPECT_EQ(node->internalAU()->componentVersion(), 0xFFFFFFFFu);
    const auto description = SXTremolo::ComponentDescription();
    EXPECT_EQ(description.componentType, fourCC("aufx"));
    EXPECT_EQ(description.componentSubType, fourCC("trem"));
    EXPECT_EQ(description.componentManufacturer, fourCC("Snrx"));
    EXPECT_EQ(description.componentFlags, 2u);
    EXPECT_TRUE(node->internalAU()->canProcessInPlace());
    // The same object serves as the node's audio unit and as its graph node.
    EXPECT_EQ(node->avAudioUnit(), node->avAudioNode());

    auto params = node->internalAU()->parameterTree()->allParameters();
    // The size is asserted because the code below indexes the list directly.
    ASSERT_EQ(params.size(), 2u);
    struct Case {
        const char* identifier;
        const char* name;
        AUParameterAddress address;
        AUValue max;
        AudioUnitParameterUnit unit;
        AUValue value;
    };
    const Case cases[] = {{"frequency", "Frequency (Hz)", 0, 100, kAudioUnitParameterUnit_Hertz, 10},
                          {"depth", "Depth", 1, 1, kAudioUnitParameterUnit_Generic, 1}};
    // The list is expected in address order: entry 0 is frequency at address 0, entry 1 is depth
    // at address 1.
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(params[i]->identifier(), c.identifier);
        EXPECT_EQ(params[i]->displayName(), c.name);
        EXPECT_EQ(params[i]->address(), c.address);
        EXPECT_EQ(params[i]->minValue(), 0);
        EXPECT_EQ(params[i]->maxValue(), c.max);
        EXPECT_EQ(params[i]->unit(), c.unit);
        EXPECT_EQ(params[i]->flags(), 0xC2000000u);
        EXPECT_EQ(params[i]->value(), c.value);
    }
    EXPECT_EQ(node->frequencyParameter(), params[0]);
    EXPECT_EQ(node->depthParameter(), params[1]);
    EXPECT_EQ(SXTremolo::frequencyRange, (ClosedRange<double>{0, 100}));
    EXPECT_EQ(SXTremolo::depthRange, (ClosedRange<double>{0, 1}));
}

TEST_F(SXTremoloTest, TheInitialiserSetsItsValuesAtOnceAndCopiesTheWaveform) {
    // A short table that differs from the default in both shape and length, so a kernel still
    // holding the default would fail.
    auto waveform = SXTable::make(SXTableType::triangle, 0.25f, 64);
    auto node = SXTremolo::make(nullptr, 3.5, 0.25, waveform);
    auto& dsp = kernelOf(*node);
    EXPECT_EQ(node->frequency(), 3.5);
    EXPECT_EQ(node->depth(), 0.25);
    EXPECT_EQ(node->rampDuration(), SXSettings::rampDuration());
    EXPECT_EQ(dsp.frequencyRamp().getValue(), 3.5f);  // jumped, no ramp
    EXPECT_EQ(dsp.depthRamp().getValue(), 0.25f);
    EXPECT_EQ(dsp.depthRamp().getDurationInSamples(), 10000);  // the node's ramp duration is not sent yet
    ASSERT_EQ(dsp.tableSize(), 64u);
    // The samples are compared exactly, since the kernel must hold the same values and not a
    // resampled or rescaled table.
    for (int64_t i = 0; i < 64; ++i) EXPECT_EQ(dsp.table()->tbl[i], (*waveform)[i]) << i;

    auto byDefault = SXTremolo::make();
    EXPECT_EQ(byDefault->frequency(), 10);
    EXPECT_EQ(byDefault->depth(), 1);
    const SXTable positiveSine(SXTableType::positiveSine, 0, 4096);
    auto& defaultDSP = kernelOf(*byDefault);
    // The length must match first, because the comparison below reads as many samples from the
    // kernel's table as the sine has.
    ASSERT_EQ(defaultDSP.tableSize(), 4096u);
    EXPECT_TRUE(std::equal(positiveSine.begin(), positiveSine.end(), defaultDSP.table()->tbl));
}

// After set-up a changed value reaches the kernel through the parameter tree as a ramp target; an unchanged one
// sends nothing. Values are not clamped.
TEST_F(SXTremoloTest, SettersSendChangedValuesAsRampTargets) {
    // The member pointers let one loop drive both parameters through the node's own setters and
    // getters.
    struct Case {
        const char* what;
        AUParameterAddress address;
        void (SXTremolo::*set)(double);
        double (SXTremolo::*get)() const;
        double initial, changed;
    };
    // Both changed values lie outside their published ranges: 250 is above 100 and -0.5 is below
    // 0. A clamp anywhere on the way would show up as a different target.
    const Case cases[] = {
        {"frequency", SXTremoloDSP::frequencyAddress, &SXTremolo::setFrequency, &SXTremolo::frequency, 10, 250},
        {"depth", SXTremoloDSP::depthAddress, &SXTremolo::setDepth, &SXTremolo::depth, 1, -0.5},
    };
    for (const auto& c : cases) {
        auto node = SXTremolo::make();
        auto& dsp = kernelOf(*node);
        // Bound by reference, so the checks below see the kernel's ramp as it changes.
        const auto& ramp = c.address == 0 ? dsp.frequencyRamp() : dsp.depthRamp();
        node->internalAU()->allocateRenderResources();  // while the unit does not render a change is taken at once
        (node.get()->*c.set)(c.changed);
        EXPECT_EQ((node.get()->*c.get)(), c.changed) << c.what;
        // Nothing is rendered in this test, so the new value stays pending and the current value
        // stays at the initial one. For frequency that is a pending 250 beside a current 10.
        EXPECT_EQ(ramp.getPendingTarget(), float(c.changed)) << c.what;
        EXPECT_EQ(ramp.getValue(), float(c.initial)) << c.what;  // glides from here on the render thread
        // Reading the parameter gives the kernel's target, the old one until the render thread takes it over.
        const auto& parameter = c.address == 0 ? node->frequencyParameter() : node->depthParameter();
        EXPECT_EQ(parameter->value(), float(c.initial)) << c.what;

        // The node still remembers the changed value, so setting it again is no change for the
        // node. The pending 42 survives only if the setter compares with its own stored value and
        // sends nothing.
        node->internalAU()->setParameterWithAddress(c.address, 42);  // behind the node's back
        (node.get()->*c.set)(c.changed);                             // unchanged for the node: nothing is sent
        EXPECT_EQ(ramp.getPendingTarget(), 42.0f) << c.what;
    }
}

TEST_F(SXTremoloTest, RampDurationIsSentEveryTime) {
    struct Case {
        double seconds;
        int64_t samples;
    };
    auto node = SXTremolo::make();
    // The expected counts are seconds times 44100: 0.5 gives 22050 and 0.02 gives 882, while 0
    // gives a ramp of no length. One node runs through all cases, so each duration replaces the
    // one before it, and both ramps must follow.
    for (auto c : {Case{0.5, 22050}, Case{0.5, 22050}, Case{0, 0}, Case{0.02, 882}}) {
        node->setRampDuration(c.seconds);
        EXPECT_EQ(node->rampDuration(), c.seconds);
        EXPECT_EQ(kernelOf(*node).frequencyRamp().getDurationInSamples(), c.samples) << c.seconds;
        EXPECT_EQ(kernelOf(*node).depthRamp().getDurationInSamples(), c.samples) << c.seconds;
    }
}

TEST_F(SXTremoloTest, ANodeWithoutUnitOnlyStores) {
    // Built with the constructor instead of make, the node has no unit. Its setters must cope with
    // that and keep the values, and start has nothing to start, so the node still reports itself
    // as stopped.
    SXTremolo idle(10, 1);
    idle.setFrequency(20);
    idle.setDepth(0.5);
    idle.setRampDuration(1);
    idle.start();
    EXPECT_EQ(idle.frequency(), 20);
    EXPECT_EQ(idle.depth(), 0.5);
    EXPECT_EQ(idle.rampDuration(), 1);
    EXPECT_FALSE(idle.isStarted());
}

// The modulation of a constant input, measured on the rendered output: frequency, and the gain's swing.
TEST_F(SXTremoloTest, ModulatesAConstantAtItsRateAndDepth) {
    struct Case {
        double frequency, depth;
    };
    // The gain should swing between 1 - depth and 1. For depth 0.5 that is 0.5 to 1, a sine of
    // amplitude 0.25 around 0.75.
    for (auto c : {Case{10, 1}, Case{3, 0.5}, Case{20, 0.3}}) {
        // Each case begins with a reset manager, so no node or engine carries over from the case
        // before.
        SXManager::resetForTesting();
        OfflineChainRig rig;
        auto node = SXTremolo::make(rig.source(1), c.frequency, c.depth);
        rig.play(node);
        // Two seconds at 44.1 kHz hold whole cycles at each tested rate: 20 at 10 Hz, 6 at 3 Hz
        // and 40 at 20 Hz. The minimum and maximum are therefore reached several times.
        auto out = rig.renderChannels(88200);
        for (auto& channel : out) {
            EXPECT_NEAR(*std::min_element(channel.begin(), channel.end()), 1 - c.depth, 2e-3) << c.frequency;
            EXPECT_NEAR(*std::max_element(channel.begin(), channel.end()), 1, 2e-3) << c.frequency;
            // Takes away the mean gain so that only the modulation is left. Otherwise the large
            // constant part would disturb the frequency and amplitude measurements.
            for (auto& v : channel) v -= float(1 - c.depth / 2);
            EXPECT_NEAR(SignalAnalysis::dominantFrequency(channel, 44100, 1, 200, 1 << 17), c.frequency, 0.1);
            EXPECT_NEAR(SignalAnalysis::toneAmplitude(channel, c.frequency, 44100), c.depth / 2, 3e-3);
        }
    }
}

TEST_F(SXTremoloTest, AStoppedTremoloPassesItsInput) {
    OfflineChainRig rig;
    auto node = SXTremolo::make(rig.source(0.5f, 220));
    rig.play(node);
    EXPECT_TRUE(node->isStarted());
    node->stop();
    EXPECT_FALSE(node->isStarted());
    auto out = rig.render(44100);
    EXPECT_NEAR(SignalAnalysis::toneAmplitude(out, 220, 44100), 0.5, 1e-4);
    // The peak is checked as well as the tone, since leftover modulation would move the level
    // within the second.
    EXPECT_NEAR(SignalAnalysis::peak(out), 0.5, 1e-4);
    node->start();
    EXPECT_TRUE(node->isStarted());
    out = rig.render(44100);
    // An unmodulated sine of amplitude 0.5 has an rms of about 0.354, and the limit is 80 percent
    // of that, about 0.283. Modulated at the default depth of 1 by a sine, it falls to about
    // 0.217, well below the limit.
    EXPECT_LT(SignalAnalysis::rms(out), 0.5 * 0.70710678 * 0.8);  // modulated again
}

TEST_F(SXTremoloTest, WithoutAWaveformTheInputPassesThrough) {
    OfflineChainRig rig;
    auto node = SXTremolo::make(rig.source(0.5f), 10, 1, nullptr);
    rig.play(node);
    for (const auto& channel : rig.renderChannels(8192)) {
        // With minimum and maximum both exactly 0.5, every sample is the untouched input.
        EXPECT_EQ(*std::min_element(channel.begin(), channel.end()), 0.5f);
        EXPECT_EQ(*std::max_element(channel.begin(), channel.end()), 0.5f);
    }
}

}  // namespace
