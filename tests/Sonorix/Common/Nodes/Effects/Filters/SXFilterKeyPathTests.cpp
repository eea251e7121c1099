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
    std::string key;
    std::function<double(const SXNode&)> get;
    std::function<void(SXNode&, double)> set;
};

template <typename Node>
Property property(std::string key, double (Node::*get)() const, void (Node::*set)(double)) {
    return {std::move(key), [get](const SXNode& n) { return (dynamic_cast<const Node&>(n).*get)(); },
            [set](SXNode& n, double v) { (dynamic_cast<Node&>(n).*set)(v); }};
}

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
    parameters.insert(parameters.begin(), property("rampDuration", &Node::rampDuration, &Node::setRampDuration));
    return {std::move(name), [] { return Node::make(); }, std::move(parameters), [](const SXNode& n) {
                const auto& unit = dynamic_cast<const Node&>(n).internalAU();
                std::vector<double> state{unit->rampDuration()};
                for (const auto& p : unit->parameterTree()->allParameters()) state.push_back(p->value());
                return state;
            }};
}

template <typename Node>
FilterWithKeys platformWrapper(std::string name, Property second) {
    Property isStarted{"isStarted", [](const SXNode& n) { return double(dynamic_cast<const Node&>(n).isStarted()); },
                       [](SXNode& n, double v) { v != 0 ? dynamic_cast<Node&>(n).start() : dynamic_cast<Node&>(n).stop(); }};
    return {std::move(name),
            [] { return Node::make(); },
            {property("cutoffFrequency", &Node::cutoffFrequency, &Node::setCutoffFrequency), std::move(second),
             property("dryWetMix", &Node::dryWetMix, &Node::setDryWetMix), std::move(isStarted)},
            [](const SXNode& n) {
                const auto& f = dynamic_cast<const Node&>(n);
                return std::vector<double>{f.au().parameter(0), f.au().parameter(1), f.inputGain()->volume(),
                                           f.effectGain()->volume()};
            }};
}

const std::vector<FilterWithKeys>& filters() {
    static const std::vector<FilterWithKeys> all = {
        kernelMember<SXMoogLadder>("MoogLadder",
                                   {property("cutoffFrequency", &SXMoogLadder::cutoffFrequency, &SXMoogLadder::setCutoffFrequency),
                                    property("resonance", &SXMoogLadder::resonance, &SXMoogLadder::setResonance)}),
        kernelMember<SXKorgLowPassFilter>(
            "KorgLowPassFilter",
            {property("cutoffFrequency", &SXKorgLowPassFilter::cutoffFrequency, &SXKorgLowPassFilter::setCutoffFrequency),
             property("resonance", &SXKorgLowPassFilter::resonance, &SXKorgLowPassFilter::setResonance),
             property("saturation", &SXKorgLowPassFilter::saturation, &SXKorgLowPassFilter::setSaturation)}),
        kernelMember<SXRolandTB303Filter>(
            "RolandTB303Filter",
            {property("cutoffFrequency", &SXRolandTB303Filter::cutoffFrequency, &SXRolandTB303Filter::setCutoffFrequency),
             property("resonance", &SXRolandTB303Filter::resonance, &SXRolandTB303Filter::setResonance),
             property("distortion", &SXRolandTB303Filter::distortion, &SXRolandTB303Filter::setDistortion),
             property("resonanceAsymmetry", &SXRolandTB303Filter::resonanceAsymmetry,
                      &SXRolandTB303Filter::setResonanceAsymmetry)}),
        kernelMember<SXThreePoleLowpassFilter>(
            "ThreePoleLowpassFilter",
            {property("distortion", &SXThreePoleLowpassFilter::distortion, &SXThreePoleLowpassFilter::setDistortion),
             property("cutoffFrequency", &SXThreePoleLowpassFilter::cutoffFrequency,
                      &SXThreePoleLowpassFilter::setCutoffFrequency),
             property("resonance", &SXThreePoleLowpassFilter::resonance, &SXThreePoleLowpassFilter::setResonance)}),
        kernelMember<SXResonantFilter>(
            "ResonantFilter", {property("frequency", &SXResonantFilter::frequency, &SXResonantFilter::setFrequency),
                               property("bandwidth", &SXResonantFilter::bandwidth, &SXResonantFilter::setBandwidth)}),
        kernelMember<SXToneFilter>(
            "ToneFilter", {property("halfPowerPoint", &SXToneFilter::halfPowerPoint, &SXToneFilter::setHalfPowerPoint)}),
        kernelMember<SXToneComplementFilter>(
            "ToneComplementFilter", {property("halfPowerPoint", &SXToneComplementFilter::halfPowerPoint,
                                              &SXToneComplementFilter::setHalfPowerPoint)}),
        kernelMember<SXLowShelfParametricEqualizerFilter>(
            "LowShelfParametricEqualizerFilter",
            {property("cornerFrequency", &SXLowShelfParametricEqualizerFilter::cornerFrequency,
                      &SXLowShelfParametricEqualizerFilter::setCornerFrequency),
             property("gain", &SXLowShelfParametricEqualizerFilter::gain, &SXLowShelfParametricEqualizerFilter::setGain),
             property("q", &SXLowShelfParametricEqualizerFilter::q, &SXLowShelfParametricEqualizerFilter::setQ)}),
        kernelMember<SXHighShelfParametricEqualizerFilter>(
            "HighShelfParametricEqualizerFilter",
            {property("centerFrequency", &SXHighShelfParametricEqualizerFilter::centerFrequency,
                      &SXHighShelfParametricEqualizerFilter::setCenterFrequency),
             property("gain", &SXHighShelfParametricEqualizerFilter::gain, &SXHighShelfParametricEqualizerFilter::setGain),
             property("q", &SXHighShelfParametricEqualizerFilter::q, &SXHighShelfParametricEqualizerFilter::setQ)}),
        kernelMember<SXPeakingParametricEqualizerFilter>(
            "PeakingParametricEqualizerFilter",
            {property("centerFrequency", &SXPeakingParametricEqualizerFilter::centerFrequency,
                      &SXPeakingParametricEqualizerFilter::setCenterFrequency),
             property("gain", &SXPeakingParametricEqualizerFilter::gain, &SXPeakingParametricEqualizerFilter::setGain),
             property("q", &SXPeakingParametricEqualizerFilter::q, &SXPeakingParametricEqualizerFilter::setQ)}),
        kernelMember<SXEqualizerFilter>(
            "EqualizerFilter",
            {property("centerFrequency", &SXEqualizerFilter::centerFrequency, &SXEqualizerFilter::setCenterFrequency),
             property("bandwidth", &SXEqualizerFilter::bandwidth, &SXEqualizerFilter::setBandwidth),
             property("gain", &SXEqualizerFilter::gain, &SXEqualizerFilter::setGain)}),
        kernelMember<SXLowPassButterworthFilter>(
            "LowPassButterworthFilter", {property("cutoffFrequency", &SXLowPassButterworthFilter::cutoffFrequency,
                                                  &SXLowPassButterworthFilter::setCutoffFrequency)}),
        kernelMember<SXHighPassButterworthFilter>(
            "HighPassButterworthFilter", {property("cutoffFrequency", &SXHighPassButterworthFilter::cutoffFrequency,
                                                   &SXHighPassButterworthFilter::setCutoffFrequency)}),
        kernelMember<SXBandPassButterworthFilter>(
            "BandPassButterworthFilter",
            {property("centerFrequency", &SXBandPassButterworthFilter::centerFrequency,
                      &SXBandPassButterworthFilter::setCenterFrequency),
             property("bandwidth", &SXBandPassButterworthFilter::bandwidth, &SXBandPassButterworthFilter::setBandwidth)}),
        kernelMember<SXBandRejectButterworthFilter>(
            "BandRejectButterworthFilter",
            {property("centerFrequency", &SXBandRejectButterworthFilter::centerFrequency,
                      &SXBandRejectButterworthFilter::setCenterFrequency),
             property("bandwidth", &SXBandRejectButterworthFilter::bandwidth,
                      &SXBandRejectButterworthFilter::setBandwidth)}),
        kernelMember<SXFormantFilter>(
            "FormantFilter",
            {property("centerFrequency", &SXFormantFilter::centerFrequency, &SXFormantFilter::setCenterFrequency),
             property("attackDuration", &SXFormantFilter::attackDuration, &SXFormantFilter::setAttackDuration),
             property("decayDuration", &SXFormantFilter::decayDuration, &SXFormantFilter::setDecayDuration)}),
        kernelMember<SXModalResonanceFilter>(
            "ModalResonanceFilter",
            {property("frequency", &SXModalResonanceFilter::frequency, &SXModalResonanceFilter::setFrequency),
             property("qualityFactor", &SXModalResonanceFilter::qualityFactor,
                      &SXModalResonanceFilter::setQualityFactor)}),
        kernelMember<SXStringResonator>(
            "StringResonator",
            {property("fundamentalFrequency", &SXStringResonator::fundamentalFrequency,
                      &SXStringResonator::setFundamentalFrequency),
             property("feedback", &SXStringResonator::feedback, &SXStringResonator::setFeedback)}),
        platformWrapper<SXHighPassFilter>(
            "HighPassFilter", property("resonance", &SXHighPassFilter::resonance, &SXHighPassFilter::setResonance)),
        platformWrapper<SXLowShelfFilter>("LowShelfFilter",
                                          property("gain", &SXLowShelfFilter::gain, &SXLowShelfFilter::setGain)),
        platformWrapper<SXHighShelfFilter>("HighShelfFilter",
                                           property("gain", &SXHighShelfFilter::gain, &SXHighShelfFilter::setGain)),
    };
    return all;
}

bool same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// Everything the node shows by key and hands to its unit.
std::vector<double> observable(const FilterWithKeys& f, const SXNode& node) {
    std::vector<double> all = f.unitState(node);
    for (const auto& key : node.publishedKeys()) all.push_back(node.value(key).doubleValue());
    return all;
}

TEST_F(SXFilterKeyPathTest, EveryFilterPublishesItsParametersAndAWriteByKeyActsAsTheSetter) {
    ASSERT_EQ(filters().size(), 21u);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const auto& f : filters()) {
        SCOPED_TRACE(f.name);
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
                EXPECT_TRUE(same(byKey->value(p.key).doubleValue(), p.get(*byKey))) << p.key;
                const auto a = observable(f, *byKey), b = observable(f, *bySetter);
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
            node->setValue(0.0, p.key);
            p.set(*node, 1.0);
            // Starting a started filter writes nothing; every other setter writes an unchanged value again.
            if (p.key != "isStarted") p.set(*node, 1.0);
            EXPECT_EQ(heard.size(), p.key == "isStarted" ? 2u : 3u) << p.key;
            ASSERT_FALSE(heard.empty());
            EXPECT_TRUE(same(heard.back(), p.get(*node))) << p.key;
        }
        if (auto wrapper = std::dynamic_pointer_cast<SXPlatformFilter>(node)) {
            wrapper->setDryWetMix(0.4);
            int mixCalls = 0, stateCalls = 0;
            auto mix = wrapper->observe("dryWetMix", [&](const NSNumber&) { ++mixCalls; });
            auto state = wrapper->observe("isStarted", [&](const NSNumber&) { ++stateCalls; });
            wrapper->stop();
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
        EXPECT_THROW(node->setValue(0.5, "cutoff"), NSException);
        EXPECT_THROW(node->setValue(0.5, "lastKnownMix"), NSException);  // a plain member is not published
        EXPECT_THROW(node->value("isStopped"), NSException);
        EXPECT_THROW((void)node->observe("Gain", [](const NSNumber&) {}), NSException);
        EXPECT_EQ(observable(f, *node), before);
    }
}

}  // namespace
