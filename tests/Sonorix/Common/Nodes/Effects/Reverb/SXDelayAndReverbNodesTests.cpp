/*
 * Runs shared checks over tables of effect nodes and adds separate tests for nodes with rules of
 * their own. Each table row supplies both the factory for a node and the names and defaults it
 * must show, so most tests loop over rows instead of naming classes. Some checks read the unit and
 * kernel directly, while others render through an offline rig. For loop durations the order
 * matters: a value reaches the kernel during rendering but is applied to its modules only when
 * render resources are allocated again.
 */
#include "EffectNodeTable.h"

#include "AudioComponentDescriptions.h"
#include "OfflineChainRig.h"
#include "SignalAnalysis.h"
#include "SonorixEngineFixture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using SXDelayAndReverbNodesTest = SonorixEngineFixture;

// Checked while compiling, so a changed default, range or address stops the build before a test
// runs.
static_assert(SXVariableDelay::defaultTime == 0 && SXVariableDelay::defaultMaximumDelayTime == 5 &&
              SXVariableDelay::rampDurationAddress == 2);
static_assert(SXZitaReverb::predelayRange == ClosedRange<double>{0, 200} && SXZitaReverb::defaultDryWetMix == 1 &&
              SXZitaReverb::rampDurationAddress == 10);
static_assert(SXCostelloReverb::defaultCutoffFrequency == 4000 && SXCombFilterReverb::defaultReverbDuration == 1 &&
              SXFlatFrequencyResponseReverb::defaultReverbDuration == 0.5 &&
              SXFlatFrequencyResponseReverb::defaultLoopDuration == 0.1);
static_assert(SXPhaser::defaultVibratoMode == 1 && SXPhaser::lfoBPMRange == ClosedRange<double>{24, 360} &&
              SXPhaser::rampDurationAddress == 9 && SXChowningReverb::rampDurationAddress == 0);

}  // namespace

TEST_F(SXDelayAndReverbNodesTest, EachMemberPublishesItsTableAsItsTreeAndStartsAtItsDefaults) {
    for (const auto& m : effectNodeMembers()) {
        // Adds the member's name to any failure below, since every member runs through the same
        // lines.
        SCOPED_TRACE(m.name);
        EXPECT_EQ(m.description.componentType, fourCC("aufx"));
        EXPECT_EQ(m.description.componentSubType, fourCC(m.subtype));
        EXPECT_EQ(m.description.componentManufacturer, fourCC("Snrx"));
        auto h = m.make(nullptr);
        ASSERT_TRUE(h.unit);
        EXPECT_EQ(h.unit->componentName(), "Local SX" + m.name);
        EXPECT_TRUE(h.toggle->isStarted());
        const auto& expected = m.parameters;
        auto tree = h.unit->parameterTree();
        // The position in the expected table is the parameter's address, so a reordered table
        // fails too.
        for (AUParameterAddress a = 0; a < expected.size(); ++a) {
            auto parameter = tree->parameterWithAddress(a);
            ASSERT_TRUE(parameter) << a;
            EXPECT_EQ(parameter->identifier(), expected[a].identifier);
            // The tree holds floats and the table doubles, so the default is narrowed first. The
            // node's own value is compared without narrowing.
            EXPECT_EQ(parameter->value(), float(expected[a].defaultValue));
            EXPECT_EQ(h.value(a), expected[a].defaultValue);
        }
        // The first address after the table must be empty, so a parameter missing from the table
        // is noticed.
        EXPECT_FALSE(tree->parameterWithAddress(expected.size()));
    }
}

TEST_F(SXDelayAndReverbNodesTest, TheNodeKeepsWhatIsSetWhileTheKernelClampsIt) {
    // The time of 12 is kept by the node but held to 10 in the kernel, and the 99 given as the
    // last argument does not raise that limit.
    auto delay = SXVariableDelay::make(nullptr, 12, 0, 99);
    EXPECT_EQ(delay->time(), 12);
    EXPECT_EQ(delay->internalAU()->kernel()->getParameter(0), 10.0f);
    auto comb = SXCombFilterReverb::make(nullptr, 12);
    // The limit of 10 belongs to the delay: this kernel takes the same 12 unchanged.
    EXPECT_EQ(comb->internalAU()->kernel()->getParameter(0), 12.0f);
    auto zita = SXZitaReverb::make();
    zita->setPredelay(250);
    EXPECT_EQ(zita->predelay(), 250);
    EXPECT_EQ(zita->internalAU()->kernel()->getParameter(0), 200.0f);
}

TEST_F(SXDelayAndReverbNodesTest, LoopDurationTakesEffectFromTheNextAllocationAfterTheNodeIsMade) {
    OfflineChainRig rig;
    auto flat = SXFlatFrequencyResponseReverb::make(rig.source(0.1f, 440), 0.5, 0.05);
    // The flat reverb feeds the comb, so playing the comb brings both units into the graph.
    auto comb = SXCombFilterReverb::make(flat, 1, 0.02);
    auto* flatKernel = static_cast<SXFlatFrequencyResponseReverbDSP*>(flat->internalAU()->kernel());
    auto* combKernel = static_cast<SXCombFilterReverbDSP*>(comb->internalAU()->kernel());
    // The modules were set up before the requested durations arrived, so both still have 0.1 and
    // not 0.05 or 0.02.
    EXPECT_FLOAT_EQ(flatKernel->moduleObject(0)->looptime, 0.1f);
    EXPECT_FLOAT_EQ(combKernel->moduleObject(0)->looptime, 0.1f);
    rig.play(comb);
    rig.render(512);  // the loop time reaches the kernels through their hand-off
    EXPECT_FLOAT_EQ(flatKernel->loopTime(), 0.05f);
    // The kernel knows the new time by now, but the module keeps the one it was set up with until
    // the next allocation.
    EXPECT_FLOAT_EQ(flatKernel->moduleObject(0)->looptime, 0.1f);
    // The cast to the shared base type lets one loop handle two different unit classes.
    for (auto unit : {std::static_pointer_cast<SXFilterAudioUnit>(flat->internalAU()),
                      std::static_pointer_cast<SXFilterAudioUnit>(comb->internalAU())}) {
        unit->deallocateRenderResources();
        unit->allocateRenderResources();
    }
    // The kernels are fetched again after the reallocation, so the checks do not depend on
    // pointers taken before it.
    flatKernel = static_cast<SXFlatFrequencyResponseReverbDSP*>(flat->internalAU()->kernel());
    combKernel = static_cast<SXCombFilterReverbDSP*>(comb->internalAU()->kernel());
    EXPECT_FLOAT_EQ(flatKernel->moduleObject(0)->looptime, 0.05f);
    EXPECT_FLOAT_EQ(combKernel->moduleObject(1)->looptime, 0.02f);
}

TEST_F(SXDelayAndReverbNodesTest, TheChowningReverbIgnoresTheRampDuration) {
    auto node = SXChowningReverb::make();
    node->setRampDuration(3);
    EXPECT_EQ(node->rampDuration(), 3);
    // Address 0 is this kernel's ramp duration address, and it still reads 0 although the node
    // stores 3.
    EXPECT_EQ(node->internalAU()->kernel()->getParameter(0), 0.0f);
}

TEST_F(SXDelayAndReverbNodesTest, ANodeWithoutInputIsSilentAndAStoppedOnePassesItsInput) {
    OfflineChainRig rig;
    for (const auto& m : effectNodeMembers()) {
        auto h = m.make(nullptr);
        rig.play(h.node);
        // The threshold of 0 allows no residue: a node without input may not add any sound of its
        // own.
        EXPECT_TRUE(SignalAnalysis::isSilent(rig.render(4096), 0)) << m.name;
    }
    for (const auto& m : effectNodeMembers()) {
        auto source = rig.source(0.25f, 440);
        auto h = m.make(source);
        rig.play(h.node);
        // Gives the effect some input to hold before it is stopped, so a tail leaking into the
        // bypassed output would change the level.
        rig.render(1024);
        h.toggle->stop();
        const auto channels = rig.renderChannels(2048);
        h.toggle->start();
        // Makes the source the output by itself, which gives the dry level to compare with.
        rig.play(source);
        const auto dry = rig.renderChannels(2048);
        // Levels are compared and not samples, because the dry stretch is rendered later and
        // starts at another point of the sine.
        for (std::size_t c = 0; c < channels.size(); ++c)
            EXPECT_NEAR(SignalAnalysis::rms(channels[c]), SignalAnalysis::rms(dry[c]), 1e-3) << m.name;
    }
}

// In a graph of three channels the stereo effects pass the third on unchanged: while running, while stopped, and
// once started again (the engine does not clear a node's output memory, so a channel left unwritten would keep
// whatever was last there).
TEST_F(SXDelayAndReverbNodesTest, StereoEffectsPassTheThirdChannelOfAThreeChannelGraphUnchanged) {
    // Set before the rig and the nodes are made, so that they are built for three channels.
    SXSettings::setAudioFormat(*AVAudioFormat::standardFormat(44100, 3));
    OfflineChainRig rig;
    constexpr std::size_t kStage = 4096;
    // These must match the table's names exactly; a member that is not listed is skipped.
    const std::set<std::string> stereo{"Chorus", "Flanger", "StereoDelay", "ZitaReverb", "CostelloReverb", "Phaser"};
    for (const auto& m : allEffectNodeMembers()) {
        if (!stereo.contains(m.name)) continue;
        SCOPED_TRACE(m.name);
        // The input: the source alone, from the same start.
        rig.play(rig.source(0.5f, 440));
        // One reference of 12288 frames covers all three stages, and index 2 is the third channel.
        const auto input = rig.renderChannels(3 * kStage)[2];
        // A silent reference would let an effect that writes only zeros there pass.
        ASSERT_FALSE(SignalAnalysis::isSilent(input, 0));

        // A new source starts from the beginning again, so its samples line up with the reference.
        auto h = m.make(rig.source(0.5f, 440));
        rig.play(h.node);
        const char* stages[] = {"running", "stopped", "started again"};
        for (std::size_t stage = 0; stage < 3; ++stage) {
            if (stage == 1) h.toggle->stop();
            if (stage == 2) h.toggle->start();
            const auto output = rig.renderChannels(kStage);
            ASSERT_EQ(output.size(), 3u);
            // The stages are rendered back to back, so each one owns the next 4096 frames; the
            // stopped stage is compared with frames 4096 to 8191.
            const std::vector<float> expected(input.begin() + long(stage * kStage), input.begin() + long((stage + 1) * kStage));
            EXPECT_EQ(output[2], expected) << stages[stage];
            // A stopped effect passes its first channel on as well, so a difference is expected
            // only while it runs.
            if (stage != 1) {
                EXPECT_NE(output[0], expected) << stages[stage] << ": the first channel is the effect's";
            }
        }
    }
}
