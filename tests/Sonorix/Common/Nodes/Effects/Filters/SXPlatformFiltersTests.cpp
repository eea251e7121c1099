/*
 * Puts the high-pass, low-shelf and high-shelf nodes through one set of tests, since they share a
 * base and differ in the name and meaning of their second parameter. A table of Wrapper rows hides
 * that difference behind callables, and each case names the row it applies to. The tests cover the
 * limits of the setters against the unlimited initialiser, the dry and wet mix through stop and
 * start, the wiring and its removal, and last the measured response. The node's stored value and
 * the unit's value are read separately, as they can differ.
 */
#include "FilterToneLevel.h"
#include "SXHighPassFilter.h"
#include "SXHighShelfFilter.h"
#include "SXLowShelfFilter.h"

#include "AVAudioEngine.h"
#include "AudioComponentDescriptions.h"
#include "OfflineChainRig.h"
#include "SignalAnalysis.h"
#include "SonorixEngineFixture.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using SXPlatformFiltersTest = SonorixEngineFixture;

// One of the three wrappers, reached through its base and its two named parameters.
struct Wrapper {
    std::string name;
    std::string subtype;
    // The second parameter is the resonance for the high-pass and the gain for both shelves.
    double defaultCutoff, defaultSecond;
    std::function<std::shared_ptr<SXPlatformFilter>(const std::shared_ptr<SXNode>&, double, double)> make;
    std::function<std::shared_ptr<SXPlatformFilter>()> makeDefault;
    // The callables take the base type so that one loop can drive all rows. A filter must go back
    // only to the row that made it, because they cast it down to that row's class without a check.
    std::function<void(SXPlatformFilter&, double)> setCutoff, setSecond;
    std::function<double(const SXPlatformFilter&)> cutoff, second;
};

// Builds a row for one node class. The cutoff has the same name in each class and is called
// directly, while the second parameter's setter and getter come in as member pointers because
// their names differ.
template <typename Node>
Wrapper wrapper(std::string name, std::string subtype, double defaultCutoff, void (Node::*setSecond)(double),
                double (Node::*second)() const) {
    // The values fill Wrapper's fields in the order of declaration, so reordering the fields means
    // reordering these. The 0 is the default of the second parameter, shared by all three classes.
    // The member pointers are captured by value, so the callables outlive this call.
    return {name,
            subtype,
            defaultCutoff,
            0,
            [](const std::shared_ptr<SXNode>& input, double a, double b) { return Node::make(input, a, b); },
            [] { return Node::make(); },
            [](SXPlatformFilter& f, double v) { static_cast<Node&>(f).setCutoffFrequency(v); },
            [setSecond](SXPlatformFilter& f, double v) { (static_cast<Node&>(f).*setSecond)(v); },
            [](const SXPlatformFilter& f) { return static_cast<const Node&>(f).cutoffFrequency(); },
            [second](const SXPlatformFilter& f) { return (static_cast<const Node&>(f).*second)(); }};
}

// The table is built on the first call and kept, so the returned reference stays valid for the
// whole run.
const std::vector<Wrapper>& wrappers() {
    static const std::vector<Wrapper> all = {
        wrapper<SXHighPassFilter>("SXHighPassFilter", "hpas", 6900, &SXHighPassFilter::setResonance,
                                  &SXHighPassFilter::resonance),
        wrapper<SXLowShelfFilter>("SXLowShelfFilter", "lshf", 80, &SXLowShelfFilter::setGain, &SXLowShelfFilter::gain),
        wrapper<SXHighShelfFilter>("SXHighShelfFilter", "hshf", 10000, &SXHighShelfFilter::setGain,
                                   &SXHighShelfFilter::gain),
    };
    return all;
}

// Asks the audio unit itself. The tests use id 0 for the cutoff and id 1 for the second parameter,
// whichever class is behind the base.
float unitValue(const SXPlatformFilter& f, AudioUnitParameterID id) { return f.au().parameter(id); }

TEST_F(SXPlatformFiltersTest, SettersClampStoreAndSendWhileTheInitialiserSendsAsGiven) {
    struct Case {
        const char* wrapper;
        bool cutoff;  // else the second parameter
        double value, stored;
    };
    // The limits belong to the class: a cutoff of 500 comes down to 200 on the low shelf, and 5000
    // goes up to 10000 on the high shelf. The last row lies inside its range and must stay as it
    // is.
    const Case cases[] = {
        {"SXHighPassFilter", true, -5, 0},       {"SXHighPassFilter", true, 30000, 22050},
        {"SXHighPassFilter", false, 50, 40},     {"SXHighPassFilter", false, -30, -20},
        {"SXLowShelfFilter", true, 5, 10},       {"SXLowShelfFilter", true, 500, 200},
        {"SXLowShelfFilter", false, -60, -40},   {"SXHighShelfFilter", true, 5000, 10000},
        {"SXHighShelfFilter", false, -60, -40},  {"SXHighShelfFilter", true, 12000, 12000},
    };
    for (const Case& c : cases) {
        for (const auto& w : wrappers()) {
            // A case runs only for the row whose name matches exactly, so its spelling must follow
            // wrappers().
            if (w.name != c.wrapper) continue;
            SCOPED_TRACE(w.name + " := " + std::to_string(c.value));
            auto filter = w.makeDefault();
            (c.cutoff ? w.setCutoff : w.setSecond)(*filter, c.value);
            EXPECT_EQ((c.cutoff ? w.cutoff : w.second)(*filter), c.stored);
            // The unit keeps to its own range (its cutoff ends at half its rate); a value inside both arrives.
            const float sent = unitValue(*filter, c.cutoff ? 0 : 1);
            // A stored cutoff above half the rate is expected to arrive as half the rate. One
            // below 10, such as the high-pass's 0, is checked in the node only, because the unit's
            // lower limit applies there. Everything else must arrive unchanged.
            if (c.cutoff && c.stored > SXSettings::sampleRate() / 2) {
                EXPECT_EQ(sent, float(SXSettings::sampleRate() / 2));
            } else if (!(c.cutoff && c.stored < 10)) {
                EXPECT_EQ(sent, float(c.stored));
            }
        }
    }
    for (const auto& w : wrappers()) {
        SCOPED_TRACE(w.name);
        auto defaults = w.makeDefault();
        EXPECT_EQ(w.cutoff(*defaults), w.defaultCutoff);
        EXPECT_EQ(w.second(*defaults), w.defaultSecond);
        EXPECT_EQ(defaults->dryWetMix(), 1);
        EXPECT_TRUE(defaults->isStarted());
        // The output mixer stands for the node in the graph, and avAudioUnit() is null because no
        // single unit is the whole node.
        EXPECT_EQ(defaults->avAudioNode(), defaults->mixer()->avAudioNode());
        EXPECT_EQ(defaults->avAudioUnit(), nullptr);
        auto d = defaults->internalEffect()->audioComponentDescription();
        EXPECT_EQ(d.componentSubType, fourCC(w.subtype));
        EXPECT_EQ(d.componentManufacturer, fourCC("appl"));
        // Only the setters clamp: the initialiser stores and sends as given.
        auto unclamped = w.make(nullptr, 15000, 45);
        // 15000 is far above the low shelf's setter limit of 200 and is still stored, so
        // construction does not pass through the setter.
        EXPECT_EQ(w.cutoff(*unclamped), 15000);
        EXPECT_EQ(w.second(*unclamped), 45);
        // The same value again is sent again.
        unclamped->au().unit()->auAudioUnit()->parameterTree()->parameterWithAddress(1)->setValue(3);
        w.setSecond(*unclamped, w.second(*unclamped));
        // The unit was moved to 3 without the node knowing. Setting the stored 45 again is limited
        // to 40, and reading 40 instead of 3 proves that the setter wrote to the unit.
        EXPECT_EQ(unitValue(*unclamped, 1), 40.0f);
    }
    // 15000 is within the high-pass's setter range and proves nothing for that class, so it gets a
    // cutoff above its limit of 22050.
    auto highPass = SXHighPassFilter::make(nullptr, 30000, 0);
    EXPECT_EQ(highPass->cutoffFrequency(), 30000);
}

TEST_F(SXPlatformFiltersTest, StopSavesTheMixStartRestoresItAndTheMixSetsBothGains) {
    for (const auto& w : wrappers()) {
        SCOPED_TRACE(w.name);
        auto filter = w.makeDefault();
        struct Mix {
            double mix, stored, dry, wet;
        };
        // The mix is limited to 0 to 1 and then split into mix for the wet gain and 1 minus mix
        // for the dry one, so -1 gives a fully dry 1 and 0. The fractions are exact in binary and
        // can be compared with equality.
        for (const Mix m : {Mix{1.5, 1, 0, 1}, Mix{-1, 0, 1, 0}, Mix{0.25, 0.25, 0.75, 0.25}}) {
            filter->setDryWetMix(m.mix);
            EXPECT_EQ(filter->dryWetMix(), m.stored);
            EXPECT_EQ(filter->inputGain()->volume(), m.dry);
            EXPECT_EQ(filter->effectGain()->volume(), m.wet);
        }
        filter->setDryWetMix(0.4);
        filter->stop();
        EXPECT_FALSE(filter->isStarted());
        EXPECT_EQ(filter->dryWetMix(), 0);
        filter->stop();  // already stopped: the saved mix survives
        EXPECT_EQ(filter->lastKnownMix(), 0.4);
        filter->start();
        EXPECT_EQ(filter->dryWetMix(), 0.4);
        filter->setDryWetMix(0.7);
        // A second start must not bring back the saved 0.4 over the 0.7 set since.
        filter->start();  // already started
        EXPECT_EQ(filter->dryWetMix(), 0.7);
        // Unlike stop(), this neither saves the mix nor sets it to 0, so the node reports itself
        // stopped while the wet gain stays up.
        filter->setIsStarted(false);  // the flag alone
        EXPECT_EQ(filter->dryWetMix(), 0.7);
        EXPECT_TRUE(filter->isStopped());
    }
}

TEST_F(SXPlatformFiltersTest, InputsLandOnTheInputMixerAndDetachTakesEverythingOutOnce) {
    OfflineChainRig rig;
    auto engine = SXManager::engine();
    for (const auto& w : wrappers()) {
        SCOPED_TRACE(w.name);
        auto empty = w.makeDefault();
        EXPECT_FALSE(engine->inputConnectionPoint(empty->inputMixer()->avAudioNode(), 0));

        auto source = rig.source(0.1f);
        auto filter = w.make(source, w.defaultCutoff, 0);
        auto point = engine->inputConnectionPoint(filter->inputMixer()->avAudioNode(), 0);
        ASSERT_TRUE(point);
        EXPECT_EQ(point->node(), source->avAudioUnitOrNode());
        auto other = rig.source(0.1f);
        // A second source joins the first at the input mixer, on the next free bus, and so passes
        // through the same filter.
        other->connect(std::static_pointer_cast<SXInput>(filter));
        auto second = engine->inputConnectionPoint(filter->inputMixer()->avAudioNode(), 1);
        ASSERT_TRUE(second);
        EXPECT_EQ(second->node(), other->avAudioUnitOrNode());
        // The dry path at the mixer's bus 0, the unit at bus 1.
        auto wet = engine->inputConnectionPoint(filter->mixer()->avAudioNode(), 1);
        ASSERT_TRUE(wet);
        EXPECT_EQ(wet->node(), filter->internalEffect());

        filter->setDryWetMix(0.4);
        filter->detach();
        EXPECT_FALSE(filter->isStarted());
        // Detaching stops the node and thereby saves the mix. Doing it twice must neither throw
        // nor overwrite the 0.4 with 0.
        EXPECT_EQ(filter->lastKnownMix(), 0.4);
        // The list needs one element type, so the effect's pointer is cast to the base class that
        // the mixers' nodes already have.
        for (const auto& node : {filter->inputMixer()->avAudioNode(), filter->inputGain()->avAudioNode(),
                                 filter->effectGain()->avAudioNode(), filter->mixer()->avAudioNode(),
                                 std::static_pointer_cast<AVAudioNode>(filter->internalEffect())})
            EXPECT_EQ(node->engine(), nullptr);
        EXPECT_NO_THROW(filter->detach());
        EXPECT_EQ(filter->lastKnownMix(), 0.4);
    }
}

// Level in dB of a sine of `frequency` at the output against its 0.25 peak, once settled.

TEST_F(SXPlatformFiltersTest, EachUnitShapesItsSideAndAStoppedNodePassesTheInput) {
    struct Case {
        const char* wrapper;
        double cutoff, second, probe, expectedDB, tolerance;
    };
    // 125 Hz is three octaves below 1000 Hz, and three times 12 dB gives the -36. That row has the
    // widest tolerance. The shelves are probed once on the side they change and once far on the
    // other, where the level must stay at 0 dB.
    const Case cases[] = {
        {"SXHighPassFilter", 1000, 0, 8000, 0, 0.3},      // passes above
        {"SXHighPassFilter", 1000, 0, 1000, 0, 0.5},      // the resonance is the gain at the cutoff
        {"SXHighPassFilter", 1000, 0, 125, -36, 3},       // 12 dB per octave below
        {"SXHighPassFilter", 1000, 12, 1000, 12, 0.5},
        {"SXLowShelfFilter", 100, 12, 20, 12, 0.5},       // the gain on its side
        {"SXLowShelfFilter", 100, 12, 5000, 0, 0.3},      // unity on the other
        {"SXHighShelfFilter", 10000, -12, 19845, -12, 0.3},  // near the top, the whole gain
        {"SXHighShelfFilter", 10000, -12, 200, 0, 0.3},
    };
    OfflineChainRig rig;
    for (const Case& c : cases) {
        for (const auto& w : wrappers()) {
            if (w.name != c.wrapper) continue;
            SCOPED_TRACE(w.name + " probed at " + std::to_string(c.probe));
            // Each case builds its own source and filter, so no filter state carries over. The
            // values go in through the initialiser, and the source's 0.25 is the peak the level is
            // measured against.
            auto source = rig.source(0.25f, float(c.probe));
            auto filter = w.make(source, c.cutoff, c.second);
            rig.play(filter);
            EXPECT_NEAR(levelDB(rig, source, c.probe), c.expectedDB, c.tolerance);
            filter->stop();
            // Stopping sets the mix to 0 and leaves the dry path alone, so the probe comes back to
            // 0 dB whether the unit had raised or lowered it.
            EXPECT_NEAR(levelDB(rig, source, c.probe), 0, 0.05);
        }
    }
}

}  // namespace
