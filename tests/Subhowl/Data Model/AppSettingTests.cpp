/*
 * Pins how a settings record travels to JSON and back, and how the controller bindings it holds
 * reach an instrument's parameters. Two readers are held apart: fromDictionary replaces each
 * unusable value with its default, while decode throws on the first missing or mistyped key.
 * Encoding feeds both, so a record written by encodedText must come back equal through either. The
 * last tests leave JSON behind and move bindings between definitions and live parameters with
 * collect and apply.
 */
#include "AppSetting.h"
#include "JSONFields.h"
#include "SubhowlParameter.h"

#include <gtest/gtest.h>

#include <limits>

using json = nlohmann::json;

TEST(AppSetting, DefaultsOfEveryKey) {
    json defaults = AppSetting().encode();
    json expected = {{"settingID", "main"},         {"firstRun", true},          {"isPreRelease", false},
                     {"signedMailingList", false},  {"backgroundAudioOn", false}, {"midiChannel", 0},
                     {"omniMode", true},            {"pushNotifications", false}, {"userEmail", ""},
                     {"bonusPresets", false},       {"bufferLengthRawValue", 7}, {"pitchBendUpperSemitones", 2.0},
                     {"pitchBendLowerSemitones", 2.0}, {"isEasterEggUnlocked", false}, {"velocitySetting", 0},
                     {"launches", 0},               {"presetsVersion", 1.1},     {"platinum", false},
                     {"labelMode", 1},              {"octaveRange", 2},          {"darkMode", true},
                     {"velocity", 127},             {"currentBankIndex", 0},     {"currentPresetIndex", 0},
                     {"firstRunAsAUv3", false},     {"midiCCs", json::array()}};
    EXPECT_EQ(defaults, expected);
    // Ties the key list to the literal above: a key added to the record has to appear in both, and
    // the strict decoder test below loops over this list.
    EXPECT_EQ(AppSetting::keys().size(), 26u);
    EXPECT_EQ(*AppSetting::fromDictionary(json::object()), AppSetting());
    // A document that isn't an object at all still yields a full default record, not null or an
    // exception.
    EXPECT_EQ(*AppSetting::fromDictionary(json::array()), AppSetting());
}

TEST(AppSetting, EachKeyIsReadOnItsOwn) {
    struct Case {
        const char* dictionary;
        std::function<void(const AppSetting&)> check;
    } cases[] = {
        {R"({"velocity":"100"})", [](const AppSetting& s) { EXPECT_EQ(s.velocity(), 127); }},
        {R"({"userEmail":5})", [](const AppSetting& s) { EXPECT_EQ(s.userEmail(), ""); }},
        {R"({"velocity":100,"userEmail":5,"darkMode":0})", [](const AppSetting& s) {
             // The mistyped userEmail and darkMode don't spoil their neighbour: velocity 100 is
             // taken, while the number 0 is not accepted as false.
             EXPECT_EQ(s.velocity(), 100);
             EXPECT_TRUE(s.darkMode());
         }},
        {R"({"launches":2.5,"midiChannel":3.0})", [](const AppSetting& s) {
             // A number with a fraction is no integer, so 2.5 leaves the default 0, whereas 3.0 is
             // whole and gives 3.
             EXPECT_EQ(s.launches(), 0);
             EXPECT_EQ(s.midiChannel(), 3);
         }},
        {R"({"pitchBendUpperSemitones":12,"pitchBendLowerSemitones":1e39})", [](const AppSetting& s) {
             // A JSON integer is fine for a float field; only the lower bend, 1e39, exceeds the
             // float range of about 3.4e38.
             EXPECT_EQ(s.pitchBendUpperSemitones(), 12.0f);
             EXPECT_EQ(s.pitchBendLowerSemitones(), 2.0f);  // no finite float
         }},
        {R"({"presetsVersion":1e308,"octaveRange":1e300,"firstRun":false,"unknown":1})", [](const AppSetting& s) {
             // 1e308 still fits a double, but 1e300, though whole, fits no integer field and
             // leaves octaveRange at 2. The unknown key is ignored.
             EXPECT_EQ(s.presetsVersion(), 1e308);
             EXPECT_EQ(s.octaveRange(), 2);
             EXPECT_FALSE(s.firstRun());
         }},
        {R"({"settingID":null,"omniMode":"false","bufferLengthRawValue":true})", [](const AppSetting& s) {
             // Nothing is coerced: null, the text "false" and a boolean given for a number each
             // leave the default.
             EXPECT_EQ(s.settingID(), "main");
             EXPECT_TRUE(s.omniMode());
             EXPECT_EQ(s.bufferLengthRawValue(), 7);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dictionary);
        c.check(*AppSetting::fromDictionary(json::parse(c.dictionary)));
    }
}

// A malformed binding is dropped alone, such as one without ccs or with controller 256, as values
// must lie in 0 to 255. An empty ccs list is well formed and kept. A list containing something
// that isn't an object, like the 3 below, is discarded whole, good entries included.
TEST(AppSetting, MidiCCsKeepOnlyWellFormedBindings) {
    using Bindings = std::vector<MIDICCDefinition>;
    struct Case {
        const char* midiCCs;
        Bindings expected;
    } cases[] = {
        {R"([{"identifier":"subhowlcutoff","ccs":[74,1]},{"identifier":"subhowlvolumeControl"},
             {"identifier":"subhowlglide","ccs":[256]}])", {{"subhowlcutoff", {74, 1}}}},
        {R"([{"ccs":[1]},{"identifier":3,"ccs":[1]},{"identifier":"a","ccs":[-1]},{"identifier":"b","ccs":[1.5]},
             {"identifier":"c","ccs":"1"},{"identifier":"d","ccs":[]},{"identifier":"e","ccs":[255,0]}])",
         {{"d", {}}, {"e", {255, 0}}}},
        {R"({"identifier":"subhowlcutoff","ccs":[74]})", {}},
        {R"([{"identifier":"subhowlcutoff","ccs":[74]}, 3])", {}},
        {R"("x")", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.midiCCs);
        EXPECT_EQ(AppSetting::fromDictionary({{"midiCCs", json::parse(c.midiCCs)}})->midiCCs(), c.expected);
    }
}

TEST(AppSetting, EncodedRecordReadsBackWithTheSameValues) {
    AppSetting setting;
    setting.setSettingID("other");
    setting.setFirstRun(false);
    setting.setMidiChannel(9);
    setting.setUserEmail("player@example.invalid");
    // 0.1 has no exact binary form, so this checks that the written digits restore the identical
    // float.
    setting.setPitchBendUpperSemitones(0.1f);
    setting.setPitchBendLowerSemitones(12.5f);
    setting.setPresetsVersion(2.25);
    setting.setVelocity(64);
    // Needs more than 32 bits, so a narrower integer anywhere on the path would show up here.
    setting.setLaunches(1234567890123);
    setting.setMidiCCs({{"subhowlcutoff", {74}}, {"subhowlwaveform", {}}});
    std::string text = setting.encodedText();
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(*AppSetting::fromDictionary(json::parse(text)), setting);
    EXPECT_EQ(*AppSetting::decode(json::parse(text)), setting);
}

// JSON has no infinity or NaN, and the library's dump would write null for them, which the lenient
// reader would then turn into a default. Throwing in encode keeps such a loss from passing
// silently.
TEST(AppSetting, EncoderRefusesNonFiniteNumbers) {
    AppSetting setting;
    setting.setPitchBendUpperSemitones(std::numeric_limits<float>::infinity());
    EXPECT_THROW(setting.encode(), JSONFields::EncodingError);
    AppSetting other;
    other.setPresetsVersion(std::numeric_limits<double>::quiet_NaN());
    EXPECT_THROW(other.encode(), JSONFields::EncodingError);
}

TEST(AppSetting, StrictDecoderRejectsAnyMissingOrMistypedKey) {
    json good = AppSetting().encode();
    for (const auto& key : AppSetting::keys()) {
        json without = good;
        // Each round starts from a fresh copy, so exactly one key is at fault when decode throws.
        without.erase(key);
        EXPECT_THROW(AppSetting::decode(without), JSONFields::DecodingError) << key;
        json mistyped = good;
        // An empty object is the wrong type for every key, midiCCs included, since that one
        // expects an array.
        mistyped[key] = json::object();
        EXPECT_THROW(AppSetting::decode(mistyped), JSONFields::DecodingError) << key;
    }
}

TEST(MIDICCDefinition, StrictCodingRoundTrip) {
    MIDICCDefinition definition{"subhowlcutoff", {74, 1, 255}};
    // The library keeps object keys sorted, hence ccs before identifier.
    EXPECT_EQ(definition.encode().dump(), R"({"ccs":[74,1,255],"identifier":"subhowlcutoff"})");
    EXPECT_EQ(MIDICCDefinition::decode(definition.encode()), definition);
    for (const char* bad : {R"({"identifier":"a"})", R"({"ccs":[]})", R"({"identifier":"a","ccs":[256]})",
                            R"({"identifier":"a","ccs":[true]})", R"({"identifier":1,"ccs":[]})"})
        EXPECT_THROW(MIDICCDefinition::decode(json::parse(bad)), JSONFields::DecodingError) << bad;
}

namespace {

// Fresh parameters in parameterOrder, so the fixed indexes used in the tests below are positions
// in that order.
std::vector<std::shared_ptr<SubhowlParameter>> instrumentParameters() {
    std::vector<std::shared_ptr<SubhowlParameter>> parameters;
    for (auto p : BaseParameter::parameterOrder()) parameters.push_back(SubhowlParameter::make(p));
    return parameters;
}

}  // namespace

TEST(MIDICCDefinition, CollectGivesOneDefinitionPerParameterInOrder) {
    auto parameters = instrumentParameters();
    auto definitions = MIDICCDefinition::collect(parameters);
    ASSERT_EQ(definitions.size(), 19u);
    EXPECT_EQ(definitions[6].identifier, "subhowlglide");
    EXPECT_EQ(definitions[7].identifier, "subhowlsuperSustain");
    // Parameters without controllers still get a definition, which lets a later apply clear them.
    for (const auto& d : definitions) EXPECT_TRUE(d.ccs.empty());
    EXPECT_TRUE(MIDICCDefinition::collect({}).empty());
}

TEST(MIDICCDefinition, ApplyReplacesNamedParametersOnly) {
    // Copies the controller lists, so a snapshot taken before apply doesn't change with the
    // parameters.
    auto controllers = [](const std::vector<std::shared_ptr<SubhowlParameter>>& ps) {
        std::vector<std::vector<std::uint8_t>> lists;
        for (const auto& p : ps) lists.push_back(p->midiControllers());
        return lists;
    };
    auto parameters = instrumentParameters();
    parameters[0]->setMidiControllers({7});
    parameters[14]->setMidiControllers({1, 2});  // cutoff
    auto before = controllers(parameters);

    MIDICCDefinition::apply({}, parameters);
    EXPECT_EQ(controllers(parameters), before);
    MIDICCDefinition::apply(MIDICCDefinition::collect(parameters), parameters);
    EXPECT_EQ(controllers(parameters), before);

    // Only the exact full identifier matches: other casing, the short name and an unknown name are
    // skipped without error, so 9 turns up nowhere. Cutoff's {1, 2} is replaced by {74}, not
    // extended.
    MIDICCDefinition::apply({{"subhowlcutoff", {74}}, {"subhowlCutoff", {9}}, {"cutoff", {9}}, {"subhowlunknown", {9}}},
                            parameters);
    auto after = before;
    after[14] = {74};
    EXPECT_EQ(controllers(parameters), after);

    // Were the empty list skipped as nothing to do, the parameter would be left with 3.
    MIDICCDefinition::apply({{"subhowlvolumeControl", {3}}, {"subhowlvolumeControl", {}}}, parameters);
    EXPECT_TRUE(parameters[0]->midiControllers().empty());  // the later definition wins, empty clears
}
