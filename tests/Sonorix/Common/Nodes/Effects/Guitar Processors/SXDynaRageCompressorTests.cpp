/*
 * Checks the compressor node on two levels: the parameter tree its unit publishes, and the values
 * its kernel ends up holding. One node stays idle, so its values go straight to the kernel. A
 * second is played through an offline rig, so its setters become ramps that finish only once
 * enough frames are rendered. The kernel's internal data is read directly, because node, tree and
 * kernel can each hold a different value for the same parameter.
 */
#include "SXDynaRageCompressor.h"

#include "AudioComponentDescriptions.h"
#include "OfflineChainRig.h"
#include "SignalAnalysis.h"
#include "SonorixEngineFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using CompressorKernel = SXDynaRageCompressorDSPKernel;
using SXDynaRageCompressorTest = SonorixEngineFixture;

}  // namespace

TEST_F(SXDynaRageCompressorTest, TheUnitPublishesFiveParametersWithoutFlags) {
    auto node = SXDynaRageCompressor::make();
    const auto d = SXDynaRageCompressor::ComponentDescription();
    EXPECT_EQ(d.componentSubType, fourCC("dldr"));
    EXPECT_EQ(d.componentManufacturer, fourCC("Snrx"));
    EXPECT_EQ(node->avAudioUnit()->name(), "Local SXDynaRageCompressor");
    struct Row {
        const char* identifier;
        AudioUnitParameterUnit unit;
        float min, max, value;
    };
    // Rows are in address order, since the loop below uses the address as the index.
    const Row rows[] = {{"ratio", kAudioUnitParameterUnit_Hertz, 1, 20, 1},
                        {"threshold", kAudioUnitParameterUnit_Generic, -100, 0, 0},
                        // The initialiser's 0.1 went the direct path, whose clamp starts at 20.
                        {"attackDuration", kAudioUnitParameterUnit_Seconds, 0.1f, 500, 20},
                        {"releaseDuration", kAudioUnitParameterUnit_Seconds, 0.1f, 500, 20},
                        {"rage", kAudioUnitParameterUnit_Generic, 0.1f, 20, 0.1f}};
    auto tree = node->internalAU()->parameterTree();
    for (AUParameterAddress a = 0; a < 5; ++a) {
        auto p = tree->parameterWithAddress(a);
        // A missing parameter ends the test here, before the pointer is used.
        ASSERT_TRUE(p);
        EXPECT_EQ(p->identifier(), rows[a].identifier);
        EXPECT_EQ(p->unit(), rows[a].unit);
        EXPECT_EQ(p->minValue(), rows[a].min);
        EXPECT_EQ(p->maxValue(), rows[a].max);
        EXPECT_EQ(p->flags(), 0u);
        EXPECT_EQ(p->value(), rows[a].value);
    }
    EXPECT_TRUE(node->rageParameter());
    // The unit's getters report backing values that nothing writes.
    node->internalAU()->setRatio(5);
    EXPECT_EQ(node->internalAU()->ratio(), 1.0f);
}

TEST_F(SXDynaRageCompressorTest, BeforeSetUpValuesTakeTheDirectPathAndAfterItTheyRamp) {
    // The node has no source and is never played, so the unit stays un-set-up for the whole first
    // half.
    auto idle = SXDynaRageCompressor::make(nullptr, 4, -20, 0.1, 50, 2, true);
    const auto& idleKernel = idle->internalAU()->kernel();
    ASSERT_FALSE(idle->internalAU()->isSetUp());
    // The initialiser's attack 0.1 reached the kernel through the direct clamp: 20 ms.
    EXPECT_EQ(idleKernel.internalData().values[CompressorKernel::attackDurationAddress], 20.0f);
    EXPECT_EQ(idleKernel.internalData().values[CompressorKernel::ratioAddress], 4.0f);
    // A tree change before set-up is recorded (and read back) but not processed.
    idle->internalAU()->parameterTree()->parameterWithAddress(CompressorKernel::rageAddress)->setValue(7);
    EXPECT_EQ(idle->internalAU()->parameterTree()->parameterWithAddress(CompressorKernel::rageAddress)->value(), 7.0f);
    EXPECT_EQ(idleKernel.internalData().values[CompressorKernel::rageAddress], 2.0f);

    OfflineChainRig rig;
    auto source = rig.source(0.25f, 220);
    auto node = SXDynaRageCompressor::make(source, 4, -20, 0.1, 50, 2, true);
    const auto& kernel = node->internalAU()->kernel();
    rig.play(node);
    ASSERT_TRUE(node->internalAU()->isSetUp());
    node->setRampDuration(0.02);
    // The node was made with attack 0.1, so 60 is set first to make the following 0.1 a real
    // change.
    node->setAttackDuration(60);
    node->setAttackDuration(0.1);  // after set-up: a ramp event with the parameter path's clamp
    EXPECT_EQ(node->attackDuration(), 0.1);
    // 2048 frames outlast the 882-frame ramp, so the kernel has arrived at the target when it is
    // read.
    rig.render(2048);
    EXPECT_FLOAT_EQ(kernel.internalData().values[CompressorKernel::attackDurationAddress], 0.1f);
    // 0.02 s at 44100 Hz is 882 frames.
    EXPECT_EQ(kernel.ramper(CompressorKernel::attackDurationAddress).internalData().duration, 882u);

    // Values by key path.
    node->setValue(NSNumber(3.0), "ratio");
    // The value written by key path is read back through the typed getter; the switch below goes
    // the other way, set by its setter and read by key path.
    EXPECT_EQ(node->ratio(), 3.0);
    EXPECT_EQ(node->value("rageIsOn").value<bool>(), true);
    node->setRageIsOn(false);
    EXPECT_EQ(node->value("rageIsOn").value<bool>(), false);

    node->stop();
    EXPECT_FALSE(node->isStarted());
    // A stopped compressor passes the source on, so the 220 Hz tone must keep the 0.25 amplitude
    // the source was made with.
    const auto dry = rig.render(4096);
    EXPECT_NEAR(SignalAnalysis::toneAmplitude(dry, 220, SXSettings::sampleRate()), 0.25, 1e-4);
}
