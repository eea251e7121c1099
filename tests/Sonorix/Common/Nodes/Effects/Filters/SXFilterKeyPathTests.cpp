/*
 * Checks that filter nodes publish their parameters under string keys and that reading, writing
 * and observing by key match the plain getters and setters. A table describes each filter once,
 * with its factory, its ordered properties and a function that reads back what its unit received.
 * Two builders fill the table: kernelMember for filters with their own kernel and platformWrapper
 * for those around a platform unit. Each test then walks the whole table, so a new filter is
 * covered by adding a row.
 */
#include "FilterNodeTable.h"
#include "SXHighPassFilter.h"
#include "SXHighShelfFilter.h"
#include "SXLowShelfFilter.h"

#include "NSException.h"
#include "SonorixEngineFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using SXFilterKeyPathTest = SonorixEngineFixture;

// A property as the node's own getter and setter reach it, under the key it should be published as.
struct Property {
    // Both functions take the base node type, which lets properties of unrelated filter classes
    // share one list. The concrete type is recovered inside them.
    std::string key;
    std::function<double(const SXNode&)> get;
    std::function<void(SXNode&, double)> set;
};

template <typename Node>
Property property(std::string key, double (Node::*get)() const, void (Node::*set)(double)) {
    // The member pointers are captured by value and applied after a cast to the concrete class.
    // The cast is to a reference, so a node of the wrong class throws instead of yielding null.
    return {std::move(key), [get](const SXNode& n) { return (dynamic_cast<const Node&>(n).*get)(); },
            [set](SXNode& n, double v) { (dynamic_cast<Node&>(n).*set)(v); }};
}

// One row of the table. It holds a factory and not a node, so each test works on fresh nodes and
// nothing carries over between tests.
struct FilterWithKeys {
    std::string name;
    std::function<std::shared_ptr<SXNode>()> make;
    std::vector<Property> properties;  // in the order they are published
    // What the node has handed to its unit: a kernel member's tree values and ramp duration, a wrapper's two
    // platform parameters and the volumes of its two gains.
    std::function<std::vector<double>(const SXNode&)> unitState;
};

template <typename Node>
FilterWithKeys kernelMember(std::string name, std::vector<Property> parameters) {
    // The ramp duration goes to the front because it is published first, and the test compares the
    // key lists in order.
    parameters.insert(parameters.begin(), property("rampDuration", &Node::rampDuration, &Node::setRampDuration));
    return {std::move(name), [] { return Node::make(); }, std::move(parameters), [](const SXNode& n) {
                const auto& unit = dynamic_cast<const Node&>(n).internalAU();
                // Read from the unit and not the node, so a setter that stores a value but fails
                // to forward it is noticed.
                std::vector<double> state{unit->rampDuration()};
                for (const auto& p : unit->parameterTree()->allParameters()) state.push_back(p->value());
                return state;
            }};
}

template <typename Node>
FilterWithKeys platformWrapper(std::string name, Property second) {
    // Carries a boolean through the double-valued interface: zero stops the node and anything else
    // starts it. The test value 0.3 therefore starts it, and so does NaN, because NaN compares
    // unequal to zero.
    Property isStarted{"isStarted", [](const SXNode& n) { return double(dynamic_cast<const Node&>(n).isStarted()); },
                       [](SXNode& n, double v) {
                           auto& node = dynamic_cast<Node&>(n);
                           v != 0 ? node.start() : node.stop();
                       }};
    return {std::move(name),
            [] { return Node::make(); },
            {property("cutoffFrequency", &Node::cutoffFrequency, &Node::setCutoffFrequency), std::move(second),
             property("dryWetMix", &Node::dryWetMix, &Node::setDryWetMix), std::move(isStarted)},
            [](const SXNode& n) {
                // The two volumes show the mix as the audio path has it. Stopping a filter changes
                // them, so a write to isStarted is visible here as well.
                const auto& f = dynamic_cast<const Node&>(n);
                return std::vector<double>{f.au().parameter(0), f.au().parameter(1), f.inputGain()->volume(),
                                           f.effectGain()->volume()};
            }};
}

// The property `name` of Node, with its getter `name` and its setter `setName`, under the key "name".
#define KEYED(Node, name, Name) property(#name, &Node::name, &Node::set##Name)

// The three parametric equalizers: their frequency, then gain and q.
template <typename Node>
FilterWithKeys parametricEqualizer(std::string name, Property frequency) {
    // The three classes name their frequency differently, so the caller supplies that property,
    // while gain and q follow in the same published order.
    return kernelMember<Node>(std::move(name), {std::move(frequency), KEYED(Node, gain, Gain), KEYED(Node, q, Q)});
}

const std::vector<FilterWithKeys>& filters() {
    // Built on the first call and then shared by all the tests. It has to stay unchanged, which
    // the const enforces.
    static const std::vector<FilterWithKeys> all = {
        kernelMember<SXMoogLadder>("MoogLadder", {KEYED(SXMoogLadder, cutoffFrequency, CutoffFrequency),
                                                  KEYED(SXMoogLadder, resonance, Resonance)}),
        kernelMember<SXKorgLowPassFilter>("KorgLowPassFilter",
                                          {KEYED(SXKorgLowPassFilter, cutoffFrequency, CutoffFrequency),
                                           KEYED(SXKorgLowPassFilter, resonance, Resonance),
                                           KEYED(SXKorgLowPassFilter, saturation, Saturation)}),
        kernelMember<SXRolandTB303Filter>("RolandTB303Filter",
                                          {KEYED(SXRolandTB303Filter, cutoffFrequency, CutoffFrequency),
                                           KEYED(SXRolandTB303Filter, resonance, Resonance),
                                           KEYED(SXRolandTB303Filter, distortion, Distortion),
                                           KEYED(SXRolandTB303Filter, resonanceAsymmetry, ResonanceAsymmetry)}),
        kernelMember<SXThreePoleLowpassFilter>("ThreePoleLowpassFilter",
                                               {KEYED(SXThreePoleLowpassFilter, distortion, Distortion),
                                                KEYED(SXThreePoleLowpassFilter, cutoffFrequency, CutoffFrequency),
                                                KEYED(SXThreePoleLowpassFilter, resonance, Resonance)}),
        kernelMember<SXResonantFilter>("ResonantFilter", {KEYED(SXResonantFilter, frequency, Frequency),
                                                          KEYED(SXResonantFilter, bandwidth, Bandwidth)}),
        kernelMember<SXToneFilter>("ToneFilter", {KEYED(SXToneFilter, halfPowerPoint, HalfPowerPoint)}),
        kernelMember<SXToneComplementFilter>("ToneComplementFilter",
                                             {KEYED(SXToneComplementFilter, halfPowerPoint, HalfPowerPoint)}),
        parametricEqualizer<SXLowShelfParametricEqualizerFilter>(
            "LowShelfParametricEqualizerFilter",
            KEYED(SXLowShelfParametricEqualizerFilter, cornerFrequency, CornerFrequency)),
        parametricEqualizer<SXHighShelfParametricEqualizerFilter>(
            "HighShelfParametricEqualizerFilter",
            KEYED(SXHighShelfParametricEqualizerFilter, centerFrequency, CenterFrequency)),
        parametricEqualizer<SXPeakingParametricEqualizerFilter>(
            "PeakingParametricEqualizerFilter",
            KEYED(SXPeakingParametricEqualizerFilter, centerFrequency, CenterFrequency)),
        kernelMember<SXEqualizerFilter>("EqualizerFilter", {KEYED(SXEqualizerFilter, centerFrequency, CenterFrequency),
                                                            KEYED(SXEqualizerFilter, bandwidth, Bandwidth),
                                                            KEYED(SXEqualizerFilter, gain, Gain)}),
        kernelMember<SXLowPassButterworthFilter>("LowPassButterworthFilter",
                                                 {KEYED(SXLowPassButterworthFilter, cutoffFrequency, CutoffFrequency)}),
        kernelMember<SXHighPassButterworthFilter>(
            "HighPassButterworthFilter", {KEYED(SXHighPassButterworthFilter, cutoffFrequency, CutoffFrequency)}),
        kernelMember<SXBandPassButterworthFilter>("BandPassButterworthFilter",
                                                  {KEYED(SXBandPassButterworthFilter, centerFrequency, CenterFrequency),
                                                   KEYED(SXBandPassButterworthFilter, bandwidth, Bandwidth)}),
        kernelMember<SXBandRejectButterworthFilter>(
            "BandRejectButterworthFilter", {KEYED(SXBandRejectButterworthFilter, centerFrequency, CenterFrequency),
                                            KEYED(SXBandRejectButterworthFilter, bandwidth, Bandwidth)}),
        kernelMember<SXFormantFilter>("FormantFilter", {KEYED(SXFormantFilter, centerFrequency, CenterFrequency),
                                                        KEYED(SXFormantFilter, attackDuration, AttackDuration),
                                                        KEYED(SXFormantFilter, decayDuration, DecayDuration)}),
        kernelMember<SXModalResonanceFilter>("ModalResonanceFilter",
                                             {KEYED(SXModalResonanceFilter, frequency, Frequency),
                                              KEYED(SXModalResonanceFilter, qualityFactor, QualityFactor)}),
        kernelMember<SXStringResonator>("StringResonator",
                                        {KEYED(SXStringResonator, fundamentalFrequency, FundamentalFrequency),
                                         KEYED(SXStringResonator, feedback, Feedback)}),
        platformWrapper<SXHighPassFilter>("HighPassFilter", KEYED(SXHighPassFilter, resonance, Resonance)),
        platformWrapper<SXLowShelfFilter>("LowShelfFilter", KEYED(SXLowShelfFilter, gain, Gain)),
        platformWrapper<SXHighShelfFilter>("HighShelfFilter", KEYED(SXHighShelfFilter, gain, Gain)),
    };
    return all;
}

#undef KEYED

// NaN never equals itself, so a plain comparison would report a difference where both nodes hold
// NaN after the not-a-number write.
bool same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// Everything the node shows by key and hands to its unit.
std::vector<double> observable(const FilterWithKeys& f, const SXNode& node) {
    // The unit's state comes first and the published values follow in key order, so for two nodes
    // of one kind the same index means the same item.
    std::vector<double> all = f.unitState(node);
    for (const auto& key : node.publishedKeys()) all.push_back(node.value(key).doubleValue());
    return all;
}

TEST_F(SXFilterKeyPathTest, EveryFilterPublishesItsParametersAndAWriteByKeyActsAsTheSetter) {
    // Eighteen kernel filters and three platform wrappers. The fixed count catches a row dropped
    // from the table, which the loops would otherwise pass over in silence.
    ASSERT_EQ(filters().size(), 21u);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const auto& f : filters()) {
        SCOPED_TRACE(f.name);
        // Twins that receive the same writes in the same order, one by key and the other through
        // its setter. Values left over from earlier properties match on both sides, so neither
        // needs resetting.
        auto byKey = f.make();
        auto bySetter = f.make();
        std::vector<std::string> keys;
        for (const auto& p : f.properties) keys.push_back(p.key);
        EXPECT_EQ(byKey->publishedKeys(), keys);
        for (const auto& p : f.properties)
            // In range, past both ends and not a number: both nodes then agree on every key and in their units.
            for (double v : {0.3, 0.0, -1e6, 1e6, nan, 1.0}) {
                byKey->setValue(v, p.key);
                p.set(*bySetter, v);
                // Looks at one node only: reading by key must agree with its own getter. The
                // comparison with the twin follows.
                EXPECT_TRUE(same(byKey->value(p.key).doubleValue(), p.get(*byKey))) << p.key;
                // Takes in everything, not just the property written, so a key wired to the wrong
                // parameter shows up even if its own reading looks right.
                const auto a = observable(f, *byKey), b = observable(f, *bySetter);
                // Fatal, since the loop uses one index for both vectors.
                ASSERT_EQ(a.size(), b.size());
                for (std::size_t i = 0; i < a.size(); ++i)
                    EXPECT_TRUE(same(a[i], b[i])) << p.key << " := " << v << ": item " << i << " reads " << a[i]
                                                  << " against " << b[i];
            }
    }
}

// One call per write, by key or through the setter, also of an unchanged value, carrying what the getter then
// reads; a filter that stops tells its mix and its state once each.
TEST_F(SXFilterKeyPathTest, ObserversHearEachWriteOnce) {
    for (const auto& f : filters()) {
        SCOPED_TRACE(f.name);
        auto node = f.make();
        for (const auto& p : f.properties) {
            std::vector<double> heard;
            auto observation = node->observe(p.key, [&](const NSNumber& v) { heard.push_back(v.doubleValue()); });
            // The zero differs from the 1 written next, so for isStarted these two writes are a
            // real stop followed by a real start.
            node->setValue(0.0, p.key);
            p.set(*node, 1.0);
            // Starting a started filter writes nothing; every other setter writes an unchanged value again.
            if (p.key != "isStarted") p.set(*node, 1.0);
            // Other properties count the write by key and two setter calls, the second with an
            // unchanged value. isStarted counts just the stop and the first start.
            EXPECT_EQ(heard.size(), p.key == "isStarted" ? 2u : 3u) << p.key;
            // Fatal because calling back on an empty vector is undefined.
            ASSERT_FALSE(heard.empty());
            EXPECT_TRUE(same(heard.back(), p.get(*node))) << p.key;
        }
        // The cast succeeds for the platform wrappers alone, so kernel filters skip this part.
        if (auto wrapper = std::dynamic_pointer_cast<SXPlatformFilter>(node)) {
            // The loop above leaves the filter started. A mix of 0.4 set before the observers are
            // attached gives stop something to change without being counted itself.
            wrapper->setDryWetMix(0.4);
            int mixCalls = 0, stateCalls = 0;
            auto mix = wrapper->observe("dryWetMix", [&](const NSNumber&) { ++mixCalls; });
            auto state = wrapper->observe("isStarted", [&](const NSNumber&) { ++stateCalls; });
            wrapper->stop();
            // The filter is already stopped, so this call must notify nobody and both counts stay
            // at 1.
            wrapper->stop();
            EXPECT_EQ(mixCalls, 1);
            EXPECT_EQ(stateCalls, 1);
            wrapper->setIsStarted(true);  // the flag alone, heard all the same
            EXPECT_EQ(mixCalls, 1);
            EXPECT_EQ(stateCalls, 2);
        }
    }
}

TEST_F(SXFilterKeyPathTest, AnUnknownKeyRaisesAndChangesNothing) {
    for (const auto& f : filters()) {
        SCOPED_TRACE(f.name);
        auto node = f.make();
        const auto before = observable(f, *node);
        // A near miss of cutoffFrequency: keys have to match in full, not by their beginning.
        EXPECT_THROW(node->setValue(0.5, "cutoff"), NSException);
        EXPECT_THROW(node->setValue(0.5, "lastKnownMix"), NSException);  // a plain member is not published
        // The published name is isStarted, so reading the opposite state by key is refused as
        // well.
        EXPECT_THROW(node->value("isStopped"), NSException);
        // Differs from the published gain in its capital letter alone, which shows that keys are
        // case-sensitive. Observing must refuse an unknown key just as reading and writing do.
        EXPECT_THROW((void)node->observe("Gain", [](const NSNumber&) {}), NSException);
        // Compares with plain equality, so it needs the values of a fresh node to be free of NaN.
        // The refused writes must have touched neither the published values nor the unit.
        EXPECT_EQ(observable(f, *node), before);
    }
}

}  // namespace
