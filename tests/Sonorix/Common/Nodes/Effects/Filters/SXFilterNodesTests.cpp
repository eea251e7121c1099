/*
 * Runs every row of filterNodeMembers() through the same expectations, so a new row is covered
 * without a test of its own. A row's make gives a handle that reaches the node, its unit, its
 * parameters and its ramps by address. Most tests set a value on the node and compare what each
 * layer then holds: the node's double, the tree's float, and the kernel's target or the current
 * value of its ramp. Parameters take the addresses from 0 up, and the ramp duration sits directly
 * after the last one. The one listening test renders through an OfflineChainRig and measures a
 * sine's level.
 */
#include "FilterNodeTable.h"

#include "AudioComponentDescriptions.h"
#include "OfflineChainRig.h"
#include "SignalAnalysis.h"
#include "SonorixEngineFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using SXFilterNodesTest = SonorixEngineFixture;

// Looks a row up by its exact name. An unknown name throws, so a misspelt case fails its test
// instead of being skipped.
const FilterNodeMember& member(const std::string& name) {
    for (const auto& m : filterNodeMembers())
        if (m.name == name) return m;
    throw std::logic_error("no member " + name);
}

// What the statics say, checked where the compiler reads them.
static_assert(SXMoogLadder::cutoffFrequencyRange == ClosedRange<double>{12, 22050});
static_assert(SXKorgLowPassFilter::cutoffFrequencyRange.lowerBound == 0 && SXKorgLowPassFilter::defaultResonance == 1);
static_assert(SXStringResonator::fundamentalFrequencyRange.upperBound == 10000 && SXStringResonator::defaultFeedback == 0.95);
static_assert(SXEqualizerFilter::defaultGain == 10 && SXLowShelfParametricEqualizerFilter::defaultQ == 0.707);
static_assert(SXFormantFilter::decayDurationRange == ClosedRange<double>{0, 0.1});
// The ramp duration follows the last parameter, so these numbers are also the parameter counts:
// three parameters use addresses 0 to 2 and leave 3. The tests below rely on this when they read
// the ramp duration at parameters.size().
static_assert(SXThreePoleLowpassFilter::rampDurationAddress == 3 && SXRolandTB303Filter::rampDurationAddress == 4 &&
              SXToneFilter::rampDurationAddress == 1 && SXBandPassButterworthFilter::rampDurationAddress == 2);

TEST_F(SXFilterNodesTest, EachMemberPublishesItsTableAsItsTreeAndStartsAtItsDefaults) {
    for (const auto& m : filterNodeMembers()) {
        SCOPED_TRACE(m.name);
        EXPECT_EQ(m.description.componentType, fourCC("aufx"));
        EXPECT_EQ(m.description.componentSubType, fourCC(m.subtype));
        EXPECT_EQ(m.description.componentManufacturer, fourCC("Snrx"));
        EXPECT_EQ(m.description.componentFlags, 2u);
        EXPECT_EQ(m.description.componentFlagsMask, 0u);

        // With a null input the node still gets its unit, so the table can be checked without
        // building a chain.
        auto h = m.make(nullptr);
        ASSERT_TRUE(h.unit);
        EXPECT_EQ(h.unit->componentName(), "Local SX" + m.name);
        EXPECT_TRUE(h.unit->canProcessInPlace());
        EXPECT_TRUE(h.toggle->isStarted());
        EXPECT_EQ(h.rampDuration(), SXSettings::rampDuration());
        // The node starts from the setting, but the unit still reports 0. The unit's own figure
        // follows once setRampDuration is called on the node.
        EXPECT_EQ(h.unit->rampDuration(), 0);
        const auto& expected = m.kernel().parameters;
        auto tree = h.unit->parameterTree();
        for (AUParameterAddress a = 0; a < expected.size(); ++a) {
            const SXFilterParameter& p = expected[a];
            auto parameter = tree->parameterWithAddress(a);
            ASSERT_TRUE(parameter) << a;
            EXPECT_EQ(parameter->identifier(), p.identifier);
            EXPECT_EQ(parameter->displayName(), p.displayName);
            EXPECT_EQ(parameter->unit(), p.unit) << p.identifier;
            // The tree and the ramps hold floats, so the table's doubles are narrowed before the
            // comparison. A default such as 0.95 would not compare equal otherwise. The node's own
            // value further down stays a double and is compared as it is.
            EXPECT_EQ(parameter->minValue(), float(p.lower)) << p.identifier;
            EXPECT_EQ(parameter->maxValue(), float(p.upper)) << p.identifier;
            EXPECT_EQ(parameter->flags(), 0xC2000000u) << p.identifier;
            EXPECT_EQ(parameter->value(), float(p.defaultValue)) << p.identifier;
            EXPECT_EQ(h.parameter(a), parameter) << p.identifier;
            EXPECT_EQ(h.value(a), p.defaultValue) << p.identifier;
            EXPECT_EQ(h.ramp(a)->getValue(), float(p.defaultValue)) << p.identifier;
        }
        // The ramp duration has an address but no parameter; the node has nothing past its parameters.
        EXPECT_FALSE(tree->parameterWithAddress(expected.size()));
        EXPECT_FALSE(h.parameter(expected.size()));
        // An address past the parameters is ignored by the setter and reads as 0, so the 5 must
        // not turn up anywhere.
        h.setValue(expected.size(), 5);
        EXPECT_EQ(h.value(expected.size()), 0);
    }
}

TEST_F(SXFilterNodesTest, TheInitialiserSetsEveryValueAtOnceAndFeedsItsInput) {
    OfflineChainRig rig;
    for (const auto& m : filterNodeMembers()) {
        SCOPED_TRACE(m.name);
        // Each parameter at a quarter of its range: no ramp from the default, the value is there from the first
        // rendered frame.
        std::vector<double> values;
        // A quarter of the way up lies inside the range, so no clamping can blur the comparison.
        // For a range of 12 to 22050 that is 12 + 22038 / 4 = 5521.5.
        for (const auto& p : m.kernel().parameters) values.push_back(p.lower + (p.upper - p.lower) / 4);
        auto h = m.makeWith(values);
        // Without an input argument nothing is connected to the node's bus 0.
        EXPECT_FALSE(SXManager::engine()->inputConnectionPoint(h.node->avAudioNode(), 0));
        rig.play(h.node);
        // Eight frames are far too few to finish a default ramp, which is 10000 samples at 44100.
        // A ramp that already reads the target here must have started on it.
        rig.render(8);
        for (AUParameterAddress a = 0; a < values.size(); ++a) {
            EXPECT_EQ(h.value(a), values[a]);
            EXPECT_EQ(h.ramp(a)->getValue(), float(values[a]));
            EXPECT_EQ(h.unit->parameterWithAddress(a), float(values[a]));
        }

        auto source = rig.source(0.1f);
        auto fed = m.make(source);
        auto point = SXManager::engine()->inputConnectionPoint(fed.node->avAudioNode(), 0);
        ASSERT_TRUE(point);
        // The connection is made to the source's unit if it has one, otherwise to its plain node,
        // so the expectation asks for the same choice.
        EXPECT_EQ(point->node(), source->avAudioUnitOrNode());
    }
}

// The limits are applied in the kernel and not in the node's setter, so the two may disagree after
// an out-of-range value. The node answers with the caller's number, the unit with the one in
// force.
TEST_F(SXFilterNodesTest, TheNodeKeepsWhatIsSetWhileTheKernelClampsIt) {
    struct Case {
        const char* member;
        AUParameterAddress address;
        double value;
        float kernel;
    };
    // Each row gives the member, the address, the value set on the node and the target the kernel
    // should report. MoogLadder set to 5 keeps 5 in the node while the kernel holds its lower
    // bound 12; set to 30000, the kernel holds 22050.
    const Case cases[] = {
        {"MoogLadder", 0, 5, 12},
        {"MoogLadder", 0, 30000, 22050},
        {"KorgLowPassFilter", 0, -5, 0},
        {"RolandTB303Filter", 0, 21000, 20000},
        {"RolandTB303Filter", 3, 1.5, 1},
        {"ThreePoleLowpassFilter", 0, 3, 2},
        {"ResonantFilter", 0, 50, 100},
        {"ResonantFilter", 1, 0, 0},
        {"BandPassButterworthFilter", 1, -5, 0},
        {"LowPassButterworthFilter", 0, 30000, 20000},
        {"StringResonator", 1, 95, 1},
        {"ModalResonanceFilter", 1, 150, 100},
        {"FormantFilter", 2, 0.5, 0.1f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.member) + " address " + std::to_string(c.address) + " := " + std::to_string(c.value));
        auto h = member(c.member).make(nullptr);
        h.setValue(c.address, c.value);
        EXPECT_EQ(h.value(c.address), c.value);
        EXPECT_EQ(h.unit->parameterWithAddress(c.address), c.kernel);
        // Not a number: the node keeps it as given, the kernel keeps its previous target.
        h.setValue(c.address, std::numeric_limits<double>::quiet_NaN());
        // NaN is unequal even to itself, so isnan is needed here where the other checks use
        // EXPECT_EQ.
        EXPECT_TRUE(std::isnan(h.value(c.address)));
        EXPECT_EQ(h.unit->parameterWithAddress(c.address), c.kernel);
    }
}

TEST_F(SXFilterNodesTest, AChangedValueRampsAndAnEqualOneSendsNothing) {
    for (const auto& m : filterNodeMembers()) {
        SCOPED_TRACE(m.name);
        auto h = m.make(nullptr);
        const SXFilterParameter& p = m.kernel().parameters[0];
        h.unit->allocateRenderResources();  // while the unit does not render a change is taken at once
        h.setValue(0, p.upper);
        // Through the tree, not immediate: the target moves, the value waits for the ramp's steps.
        EXPECT_EQ(h.unit->parameterWithAddress(0), float(p.upper));
        EXPECT_EQ(h.ramp(0)->getValue(), float(p.defaultValue));
        // The kernel set behind the node's back stays: the node sees no change and sends nothing.
        h.unit->setParameterImmediatelyWithAddress(0, float(p.lower));
        // The node compares with the value it stored itself, still the upper bound, and not with
        // the kernel's. If it sent anyway, the next line would read the upper bound instead of the
        // lower.
        h.setValue(0, p.upper);
        EXPECT_EQ(h.unit->parameterWithAddress(0), float(p.lower));
    }
}

// Ramps count in samples, seconds times rate: 0.1 s at 44100 is 4410 and 2.5 s at 48000 is 120000.
// The address of the ramp duration gives back whole seconds, so 2.5 reads 2 and 0.1 reads 0, while
// the rampDuration() getters keep the fraction.
TEST_F(SXFilterNodesTest, RampDurationReachesEveryRampAndReadsBackInWholeSeconds) {
    struct Case {
        double rate;
        double seconds;  // < 0: never set
        int64_t samples;
        float readBack;
    };
    for (const Case c : {Case{44100, -1, 10000, 0}, Case{44100, 0.1, 4410, 0}, Case{48000, 0.05, 2400, 0},
                         Case{48000, 2.5, 120000, 2}}) {
        // The rate is set before the nodes are made, so that it is in force when seconds become
        // samples. The 0.05 s case expects 2400 samples at 48000; at 44100 it would be 2205.
        SXSettings::setSampleRate(c.rate);
        for (const auto& m : filterNodeMembers()) {
            SCOPED_TRACE(m.name + " at " + std::to_string(c.seconds) + " s");
            auto h = m.make(nullptr);
            if (c.seconds >= 0) h.setRampDuration(c.seconds);
            const auto count = AUParameterAddress(m.kernel().parameters.size());
            for (AUParameterAddress a = 0; a < count; ++a) EXPECT_EQ(h.ramp(a)->getDurationInSamples(), c.samples);
            EXPECT_EQ(h.unit->parameterWithAddress(count), c.readBack);
            // One past the ramp duration nothing is addressed, and the unit answers 0.
            EXPECT_EQ(h.unit->parameterWithAddress(count + 1), 0.0f);
            if (c.seconds >= 0) {
                EXPECT_EQ(h.rampDuration(), c.seconds);
                EXPECT_EQ(h.unit->rampDuration(), c.seconds);
            }
        }
    }
}

// Level in dB of a sine of `frequency` at the chain's output against its 0.25 peak, once settled.
double levelDBAfterShortSettle(OfflineChainRig& rig, const std::shared_ptr<SXNode>& source, double frequency) {
    // The source has to come from the rig, since the cast expects the rig's generator unit behind
    // it. The frequency is set immediately, so the probe tone does not glide.
    auto generator = std::dynamic_pointer_cast<TestGainGeneratorUnit>(source->avAudioUnit()->auAudioUnit());
    generator->setParameterImmediatelyWithAddress(TestGainDSP::frequencyAddress, float(frequency));
    // These frames are thrown away, so the transient after a change of frequency or of the node's
    // state stays out of the measured 8192.
    rig.render(4096);
    auto out = rig.render(8192);
    // The reference is fixed at 0.25, so the source must be made with that gain. An unchanged tone
    // then reads 0 dB.
    return SignalAnalysis::decibels(SignalAnalysis::toneAmplitude(out, frequency, SXSettings::sampleRate()) / 0.25);
}

TEST_F(SXFilterNodesTest, AStoppedNodePassesItsInputAndStartsFilteringAgain) {
    OfflineChainRig rig;
    auto source = rig.source(0.25f, 8000);
    auto node = SXLowPassButterworthFilter::make(source, 200);
    rig.play(node);
    // The probe lies at 40 times the cutoff, so filtering and passing are tens of decibels apart
    // and cannot be confused.
    EXPECT_LT(levelDBAfterShortSettle(rig, source, 8000), -50);
    node->stop();
    EXPECT_FALSE(node->isStarted());
    EXPECT_FALSE(node->internalAU()->isPlaying());
    // The tolerance is a thousandth of a decibel, because a stopped node is expected to hand its
    // input on rather than filter it weakly.
    EXPECT_NEAR(levelDBAfterShortSettle(rig, source, 8000), 0, 1e-3);
    node->play();
    EXPECT_TRUE(node->isPlaying());
    EXPECT_LT(levelDBAfterShortSettle(rig, source, 8000), -50);
    node->clear();  // applied at the next render; the filter goes on filtering
    EXPECT_LT(levelDBAfterShortSettle(rig, source, 8000), -50);
}

TEST_F(SXFilterNodesTest, ANodeWithoutItsUnitOnlyStoresWhatIsSet) {
    // A node whose unit never came (made without its initialiser's instantiation): values are kept, nothing is
    // sent, and it reports itself stopped.
    SXToneFilter bare({500});
    bare.setHalfPowerPoint(700);
    bare.setRampDuration(0.3);
    // With no unit there is nothing to start, so isStarted() stays false even after this call.
    bare.start();
    bare.clear();
    EXPECT_EQ(bare.halfPowerPoint(), 700);
    EXPECT_EQ(bare.rampDuration(), 0.3);
    EXPECT_FALSE(bare.isStarted());
    EXPECT_FALSE(bare.halfPowerPointParameter());
}

}  // namespace
