/*
 * Checks how presets move values into and out of the conductor and which notifications that posts.
 * Presets are built from identifier and value pairs, then loaded, selected by uid or filled from
 * the conductor's present state. Results are read back through the parameters, the current preset,
 * the samplers and the recorded notifications. That record accumulates, so tests that count
 * entries clear it just before the call they examine.
 */
#include "ConductorFixture.h"

#include <cmath>

namespace {

using P = BaseParameter;

class ConductorPresetsTest : public ConductorFixture {
protected:
    // A preset with the given pairs (identifier without the product prefix).
    static std::shared_ptr<SubhowlPreset> preset(const std::string& name,
                                                 const std::vector<std::pair<std::string, float>>& values,
                                                 ModwheelDestination dest = ModwheelDestination::vibrato) {
        // The pairs are passed on in the given order, duplicates and unknown identifiers included,
        // so tests can feed in irregular lists.
        auto p = SubhowlPreset::make(name);
        SubhowlPreset::Pairs pairs;
        for (const auto& [identifier, value] : values)
            pairs.push_back(ParameterValuePair::make(BaseParameter::productPrefix + identifier, value));
        p->setParameterValues(std::move(pairs));
        p->setModWheelDestination(dest);
        return p;
    }
};

TEST_F(ConductorPresetsTest, LoadingSetsEveryParameterAndMissingOnesTakeTheirDefault) {
    set(P::cutoff, 0.2f);
    set(P::resonance, 0.9f);
    // Cutoff is left out although it was moved to 0.2 above, so only a real reset to the default
    // can bring it to 1. The list also holds a repeated and an unknown identifier.
    auto loaded = preset("Deep", {{"volumeControl", 0.5f}, {"length", 0.25f}, {"volumeControl", 0.9f},
                                  {"unknownThing", 0.3f}, {"resonance", 0.4f}});
    clearPosted();
    conductor->loadPreset(loaded, false);
    EXPECT_FLOAT_EQ(read(P::volume), 0.5f);  // the first entry wins
    EXPECT_FLOAT_EQ(read(P::length), 0.25f);
    EXPECT_FLOAT_EQ(read(P::resonance), 0.4f);
    EXPECT_FLOAT_EQ(read(P::cutoff), 1.0f);  // no entry: the default, 20000 Hz
    EXPECT_NEAR(conductor->subhowl()->filter()->cutoffFrequency(), 20000, 1e-3);
    EXPECT_EQ(conductor->currentPreset(), loaded);

    auto notes = postedOf();
    // One notification per parameter plus the preset notice: the repeated volume entry and the
    // unknown name add none, and cutoff posts although it has no entry. The assertion also guards
    // the indexing below.
    ASSERT_EQ(notes.size(), BaseParameter::caseCount + 1);
    // Notifications follow the parameter order, not the order of the pairs in the preset.
    for (std::size_t i = 0; i < BaseParameter::caseCount; ++i)
        EXPECT_EQ(notes[i].name, BaseParameter::parameterOrder()[i].identifier());
    EXPECT_EQ(notes.back().name, LocalNotificationCenter::presetLoaded());
    EXPECT_EQ(*notes.back().notification.value<std::shared_ptr<SubhowlPreset>>(LocalNotificationCenter::presetKey),
              loaded);
}

TEST_F(ConductorPresetsTest, SilentLoadKeepsTheCurrentPresetAndPostsNoPresetNotice) {
    struct Case {
        bool silently;
        bool becomesCurrent;
    };
    for (const auto& c : {Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(c.silently);
        auto before = preset("Before", {});
        conductor->setCurrentPreset(before);
        auto loaded = preset("Loaded", {{"smashToggle", 0.6f}});
        clearPosted();
        conductor->loadPreset(loaded, c.silently);
        // A toggle keeps the raw 0.6; loading does not round it to 0 or 1.
        EXPECT_FLOAT_EQ(read(P::smashToggle), 0.6f);
        EXPECT_EQ(conductor->currentPreset(), c.becomesCurrent ? loaded : before);
        EXPECT_EQ(postedOf(LocalNotificationCenter::presetLoaded()).size(), c.becomesCurrent ? 1u : 0u);
        // Silent loading drops only the preset notice; every parameter still posts its own.
        EXPECT_EQ(postedOf().size(), BaseParameter::caseCount + (c.becomesCurrent ? 1 : 0));
    }
}

TEST_F(ConductorPresetsTest, ModWheelRoutingComesWithThePreset) {
    conductor->receivedMIDIController(1, 127, 0, std::nullopt, 0);
    // Without a vibrato depth to begin with, the zero check after the load would prove nothing.
    ASSERT_GT(samplers()[0]->vibratoDepth(), 0);
    conductor->loadPreset(preset("Still", {}, ModwheelDestination::noDestination), true);
    EXPECT_EQ(conductor->modwheelDest(), ModwheelDestination::noDestination);
    // The wheel has not moved since, so the load itself must clear the depth on every sampler.
    for (const auto& sampler : samplers()) EXPECT_EQ(sampler->vibratoDepth(), 0);
    conductor->loadPreset(preset("Wobbly", {}, ModwheelDestination::vibrato), true);
    EXPECT_EQ(conductor->modwheelDest(), ModwheelDestination::vibrato);
}

TEST_F(ConductorPresetsTest, SelectingByUidChangesNoValue) {
    auto list = std::make_shared<PresetsList>(nullptr);
    auto a = preset("A", {{"volumeControl", 0.1f}});
    auto b = preset("B", {});
    list->setPresets({a, b});
    conductor->setPresetsList(list);

    struct Case {
        std::string uid;
        std::shared_ptr<SubhowlPreset> expected;
    };
    // The unknown uid comes last, when B is current, so the expected null shows that a failed
    // lookup clears the current preset instead of keeping it.
    for (const auto& c : std::vector<Case>{{a->uid(), a}, {b->uid(), b}, {"no such uid", nullptr}}) {
        SCOPED_TRACE(c.uid);
        clearPosted();
        conductor->selectPreset(c.uid);
        EXPECT_EQ(conductor->currentPreset(), c.expected);
        auto notes = postedOf();
        ASSERT_EQ(notes.size(), c.expected ? 1u : 0u);  // no parameter notification either
        if (c.expected) {
            EXPECT_EQ(notes[0].name, LocalNotificationCenter::presetLoaded());
        }
        // Preset A carries volume 0.1, yet the control stays at its default of 0.777: selecting
        // marks a preset as current without applying its values.
        EXPECT_FLOAT_EQ(read(P::volume), 0.777f);
    }
}

TEST_F(ConductorPresetsTest, StoredValuesMatchTheConductorTheyCameFrom) {
    set(P::volume, 0.3f);
    set(P::cutoff, 0.6f);
    set(P::waveform, 2);
    conductor->setModwheelDest(ModwheelDestination::noDestination);
    // Starts with one outdated cutoff pair and the vibrato destination, so the checks below show
    // that storing replaces both rather than adding to them.
    auto stored = preset("Stored", {{"cutoff", 0.1f}});
    stored->storeValues(*conductor);

    ASSERT_EQ(stored->parameterValues().size(), BaseParameter::caseCount);
    for (std::size_t i = 0; i < BaseParameter::caseCount; ++i) {
        const BaseParameter which = BaseParameter::parameterOrder()[i];
        EXPECT_EQ(stored->parameterValues()[i]->identifier(), which.fullIdentifier());
        // Compared exactly, since storing must not round or convert the value.
        EXPECT_EQ(stored->parameterValues()[i]->value(), read(which));
    }
    EXPECT_EQ(stored->modWheelDestination(), ModwheelDestination::noDestination);
    EXPECT_TRUE(stored->matchesValues(conductor.get()));
    // With no conductor to compare against, a preset counts as matching.
    EXPECT_TRUE(stored->matchesValues(nullptr));

    set(P::resonance, 0.55f);
    EXPECT_FALSE(stored->matchesValues(conductor.get()));
}

TEST_F(ConductorPresetsTest, AMissingPairMatchesOnlyTheExactDefault) {
    struct Case {
        float cutoff;
        bool matches;
    };
    // Cutoff defaults to 1.0, so 0.999 shows that no tolerance applies. The first case leaves
    // cutoff at 1, so both start from the same state.
    for (const auto& c : {Case{1.0f, true}, Case{0.999f, false}}) {
        SCOPED_TRACE(c.cutoff);
        auto stored = preset("Stored", {});
        stored->storeValues(*conductor);
        auto pairs = stored->parameterValues();
        // The full set is stored first and one pair removed, so cutoff alone can decide the
        // result.
        std::erase_if(pairs, [](const auto& pair) { return pair->identifier() == P(P::cutoff).fullIdentifier(); });
        stored->setParameterValues(pairs);
        set(P::cutoff, c.cutoff);
        EXPECT_EQ(stored->matchesValues(conductor.get()), c.matches);
    }
}

}  // namespace
