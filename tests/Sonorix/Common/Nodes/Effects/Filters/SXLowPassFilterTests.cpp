/*
 * Tests a low-pass node built from the platform's audio unit with mixers around it. Inputs arrive
 * at the input mixer, one gain carries the dry share and another the wet share, and the output
 * mixer is what the node shows as its own audio node. Settings are checked twice, in the node's
 * stored value and in the unit itself, because the two have different limits. Stopping works
 * through the mix: it is remembered and set to 0, and starting brings it back. The last tests
 * render a sine and compare its level with the expected response.
 */
#include "FilterToneLevel.h"
#include "SXLowPassFilter.h"

#include "AVAudioEngine.h"
#include "AudioComponentDescriptions.h"
#include "BuiltInLowPass.h"
#include "OfflineChainRig.h"
#include "SignalAnalysis.h"
#include "SonorixEngineFixture.h"

#include <memory>
#include <vector>

namespace {

using SXLowPassFilterTest = SonorixEngineFixture;

// Reads from the audio unit and not from the node, so a setter that stored its value without
// sending it would be noticed.
float unitCutoff(const SXLowPassFilter& f) { return f.au().parameter(BuiltInLowPass::CutoffFrequency); }
float unitResonance(const SXLowPassFilter& f) { return f.au().parameter(BuiltInLowPass::Resonance); }

TEST_F(SXLowPassFilterTest, SettersClampStoreAndWriteTheUnit) {
    struct Case {
        double cutoff, storedCutoff, resonance, storedResonance;
    };
    // The setter's ranges are 10 to 22050 for the cutoff and -20 to 40 for the resonance: the
    // first row lies below both, the second above both, and the third sits on the lower bounds.
    // 1234.5 and 12.5 are exact as floats, so they arrive unchanged.
    const Case cases[] = {
        {5, 10, -30, -20}, {30000, 22050, 50, 40}, {10, 10, -20, -20}, {1234.5, 1234.5, 12.5, 12.5},
    };
    auto filter = SXLowPassFilter::make();
    for (const auto& c : cases) {
        filter->setCutoffFrequency(c.cutoff);
        filter->setResonance(c.resonance);
        EXPECT_EQ(filter->cutoffFrequency(), c.storedCutoff);
        EXPECT_EQ(filter->resonance(), c.storedResonance);
        EXPECT_EQ(unitResonance(*filter), float(c.storedResonance));
        // The unit narrows the cutoff to half its own sample rate.
        EXPECT_EQ(unitCutoff(*filter), std::min(float(c.storedCutoff), float(SXSettings::sampleRate() / 2)));
    }
}

TEST_F(SXLowPassFilterTest, TheInitialiserWritesItsValuesUnclamped) {
    auto filter = SXLowPassFilter::make(nullptr, 5, 3);
    EXPECT_EQ(filter->cutoffFrequency(), 5);  // stored as given; the unit keeps to its own range
    // The node says 5 and the unit 10, so after construction the getter may differ from the cutoff
    // in force. Only a later call of the setter would bring the stored value into range.
    EXPECT_EQ(unitCutoff(*filter), 10.0f);
    EXPECT_EQ(unitResonance(*filter), 3.0f);

    auto defaults = SXLowPassFilter::make();
    EXPECT_EQ(defaults->cutoffFrequency(), 6900);
    EXPECT_EQ(defaults->resonance(), 0);
    EXPECT_EQ(defaults->dryWetMix(), 1);
    EXPECT_TRUE(defaults->isStarted());
    auto d = SXLowPassFilter::ComponentDescription();
    EXPECT_EQ(d.componentSubType, fourCC("lpas"));
    EXPECT_EQ(d.componentManufacturer, fourCC("appl"));
    // Whatever follows the filter connects to its output mixer, where dry and wet meet. There is
    // no single unit that stands for the whole node, hence the null below.
    EXPECT_EQ(defaults->avAudioNode(), defaults->mixer()->avAudioNode());
    EXPECT_EQ(defaults->avAudioUnit(), nullptr);
}

TEST_F(SXLowPassFilterTest, TheMixSetsBothGains) {
    struct Case {
        double mix, stored, dry, wet;
    };
    auto filter = SXLowPassFilter::make();
    // The mix is first limited to 0 to 1, then the wet gain is the mix and the dry gain is 1 minus
    // the mix. A mix of 1.5 becomes 1 and silences the dry side. 0.25 and 0.75 are exact in
    // binary, so plain equality holds.
    for (const auto& c : {Case{1.5, 1, 0, 1}, Case{-0.2, 0, 1, 0}, Case{0.25, 0.25, 0.75, 0.25}}) {
        filter->setDryWetMix(c.mix);
        EXPECT_EQ(filter->dryWetMix(), c.stored);
        EXPECT_EQ(filter->inputGain()->volume(), c.dry);
        EXPECT_EQ(filter->effectGain()->volume(), c.wet);
    }
}

TEST_F(SXLowPassFilterTest, StopRemembersTheMixAndStartRestoresIt) {
    auto filter = SXLowPassFilter::make();
    filter->setDryWetMix(0.3);
    filter->stop();
    EXPECT_FALSE(filter->isStarted());
    EXPECT_EQ(filter->dryWetMix(), 0);
    EXPECT_EQ(filter->lastKnownMix(), 0.3);
    // The mix in force is now 0. Saving it again would lose the 0.3 that start() has to restore.
    filter->stop();  // already stopped
    EXPECT_EQ(filter->lastKnownMix(), 0.3);
    filter->setDryWetMix(0.8);  // acts at once while stopped ...
    EXPECT_EQ(filter->effectGain()->volume(), 0.8);
    filter->start();  // ... and gives way to the remembered mix
    EXPECT_TRUE(filter->isStarted());
    EXPECT_EQ(filter->dryWetMix(), 0.3);
    filter->setDryWetMix(0.6);
    // Restoring here would put the old 0.3 over the 0.6 just set, so start() must leave a running
    // filter alone.
    filter->start();  // already started
    EXPECT_EQ(filter->dryWetMix(), 0.6);
}

TEST_F(SXLowPassFilterTest, InputsLandOnTheInputMixer) {
    OfflineChainRig rig;
    auto source = rig.source(0.1f);
    auto filter = SXLowPassFilter::make(source);
    auto engine = SXManager::engine();
    auto point = engine->inputConnectionPoint(filter->inputMixer()->avAudioNode(), 0);
    ASSERT_TRUE(point);
    EXPECT_EQ(point->node(), source->avAudioUnitOrNode());

    auto other = rig.source(0.1f);
    // Connecting to the filter as an SXInput takes the next free bus of its input mixer, bus 1
    // here, and leaves the first source on bus 0.
    other->connect(std::static_pointer_cast<SXInput>(filter));
    auto second = engine->inputConnectionPoint(filter->inputMixer()->avAudioNode(), 1);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->node(), other->avAudioUnitOrNode());
    // The output mixer has its buses 0 and 1 for the node's own paths. A source on bus 2 would
    // have bypassed the filter.
    EXPECT_FALSE(engine->inputConnectionPoint(filter->mixer()->avAudioNode(), 2));
}

TEST_F(SXLowPassFilterTest, DetachTakesEverythingOutAndASecondDetachDoesNothing) {
    auto filter = SXLowPassFilter::make();
    filter->setDryWetMix(0.4);
    filter->detach();
    EXPECT_FALSE(filter->isStarted());
    // Detaching also stops the filter, which saves the mix. The second detach must not replace the
    // 0.4 with the 0 left by the first.
    EXPECT_EQ(filter->lastKnownMix(), 0.4);
    for (const auto& node : {filter->inputMixer()->avAudioNode(), filter->inputGain()->avAudioNode(),
                             filter->effectGain()->avAudioNode(), filter->mixer()->avAudioNode(),
                             std::static_pointer_cast<AVAudioNode>(filter->internalEffect())})
        EXPECT_EQ(node->engine(), nullptr);
    EXPECT_NO_THROW(filter->detach());
    EXPECT_EQ(filter->lastKnownMix(), 0.4);
}

// Level in dB of a sine through the filter, after the filter has settled.

TEST_F(SXLowPassFilterTest, FiltersAboveTheCutoffAndPeaksWithResonance) {
    struct Case {
        double cutoff, resonance, frequency, expectedDB, tolerance;
    };
    // 8000 Hz is three octaves above 1000 Hz, so 12 dB per octave gives -36, and the extra
    // steepness near half the rate brings it to about -38. Resonance lifts the region around the
    // cutoff and leaves 100 Hz near 0 dB.
    const Case cases[] = {
        {1000, 0, 100, 0, 0.2},
        {1000, 0, 1000, 0, 0.3},  // the resonance is the gain at the cutoff
        {1000, 0, 8000, -38, 1},  // 12 dB per octave, steeper near half the rate
        {1000, 12, 1000, 12, 0.5},
        {1000, 12, 100, 0, 0.3},
        {500, 20, 500, 20, 0.5},
        {500, 20, 4000, -36.5, 1},
    };
    OfflineChainRig rig;
    auto source = rig.source(0.25f, 100);
    auto filter = SXLowPassFilter::make(source);
    rig.play(filter);
    // One filter serves all rows, so each row sets both values and inherits nothing from the one
    // before.
    for (const auto& c : cases) {
        filter->setCutoffFrequency(c.cutoff);
        filter->setResonance(c.resonance);
        EXPECT_NEAR(levelDB(rig, source, c.frequency), c.expectedDB, c.tolerance)
            << c.cutoff << " Hz, " << c.resonance << " dB, probed at " << c.frequency;
    }
}

TEST_F(SXLowPassFilterTest, AStoppedFilterPassesTheInputAndAHalfMixBlends) {
    OfflineChainRig rig;
    auto source = rig.source(0.25f, 8000);
    auto filter = SXLowPassFilter::make(source, 500, 0);
    rig.play(filter);
    EXPECT_LT(levelDB(rig, source, 8000), -40);
    filter->stop();
    EXPECT_NEAR(levelDB(rig, source, 8000), 0, 0.05);
    filter->start();
    filter->setDryWetMix(0.5);
    // The wet half is more than 40 dB down at 8000 Hz and adds almost nothing. The dry gain of 0.5
    // remains, and 20 * log10(0.5) is about -6.02 dB.
    EXPECT_NEAR(levelDB(rig, source, 8000), -6.0, 0.1);  // the dry half alone
    rig.render(4096);
    // At 100 Hz the filter hardly changes level or phase, so the two halves add up to about 0.5 +
    // 0.5 = 1, which is 0 dB.
    EXPECT_NEAR(levelDB(rig, source, 100), 0, 0.2);  // below the cutoff both halves agree
}

}  // namespace
