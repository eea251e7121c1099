/*
 * Pins down how presets and banks turn into JSON and back, and which defaults stand in for input
 * that is missing or of the wrong type. A preset has two lenient readers, one for files and one
 * for saved state, which replace what they cannot use, and a strict decoder that throws instead.
 * Many tests run a table of inputs through a loop and attach the input to each failure. The source
 * of the bundle version and the main bundle are shared by the whole process, so a test that sets
 * one has to put it back before the next test runs.
 */
#include "Bank.h"
#include "Bundle.h"
#include "JSONFields.h"
#include "SubhowlPreset.h"

#include <gtest/gtest.h>

#include <regex>

using json = nlohmann::json;

namespace {

// The whole text must match, in groups of 8, 4, 4, 4 and 12 digits, and lower-case hex digits
// fail. The pattern is static, so it is compiled once.
bool isUUIDText(const std::string& text) {
    static const std::regex pattern("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");
    return std::regex_match(text, pattern);
}

// Copies the pairs out in their order, so that comparing two results compares identifiers, values
// and order rather than pointers. Values are compared exactly.
std::vector<std::pair<std::string, float>> pairsOf(const SubhowlPreset& preset) {
    std::vector<std::pair<std::string, float>> pairs;
    for (const auto& p : preset.parameterValues()) pairs.emplace_back(p->identifier(), p->value());
    return pairs;
}

// Sets the bundle version for one test.
struct BundleVersion {
    // The lambda holds its own copy of the version, so it stays valid after the argument is gone.
    // An empty optional plays a bundle without a version.
    explicit BundleVersion(std::optional<std::string> version) {
        SubhowlPreset::setBundleVersionSource([version] { return version; });
    }
    // Clearing the source brings back the default, the main bundle, which a later test relies on.
    // As a destructor it also runs when a failed ASSERT leaves the test early. The guard needs a
    // variable name, since an unnamed temporary would be destroyed at once.
    ~BundleVersion() { SubhowlPreset::setBundleVersionSource(nullptr); }
};

}  // namespace

TEST(SubhowlPreset, NewPresetDefaults) {
    BundleVersion version("42");
    auto preset = SubhowlPreset::make("Deep");
    EXPECT_TRUE(isUUIDText(preset->uid())) << preset->uid();
    // A new preset counts as its own original until a reader gives it another originalUid.
    EXPECT_EQ(preset->originalUid(), preset->uid());
    EXPECT_EQ(preset->name(), "Deep");
    EXPECT_EQ(preset->position(), 0);
    EXPECT_EQ(preset->infoText(), "Special Edition Sub Bass preset.");
    EXPECT_EQ(preset->modWheelDestination(), ModwheelDestination::vibrato);
    EXPECT_FALSE(preset->isUser());
    EXPECT_FALSE(preset->isFavorite());
    EXPECT_EQ(preset->version(), "42");
    EXPECT_TRUE(preset->parameterValues().empty());
    EXPECT_NE(SubhowlPreset::make("Other")->uid(), preset->uid());
}

TEST(SubhowlPreset, VersionFallsBackWithoutBundleVersion) {
    BundleVersion version(std::nullopt);
    EXPECT_EQ(SubhowlPreset::make("x")->version(), "unknown version");
}

// No BundleVersion guard here: the default source is what is being tested. A number such as 12 is
// not converted to text; it counts as no version.
TEST(SubhowlPreset, VersionComesFromTheMainBundleByDefault) {
    struct Case {
        const char* what;
        std::optional<json> info;
        std::string expected;
    } cases[] = {
        {"version text", json{{"CFBundleVersion", "12"}}, "12"},
        {"version not a text", json{{"CFBundleVersion", 12}}, "unknown version"},
        {"no version entry", json{{"CFBundleIdentifier", "x"}}, "unknown version"},
        {"no information", std::nullopt, "unknown version"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto bundle = std::make_shared<Bundle>("/nonexistent-bundle", c.info);
        // Cleared explicitly, so the last case does not hang on what the constructor makes of an
        // absent dictionary.
        if (!c.info) bundle->setInfoDictionary(std::nullopt);
        Bundle::setMain(bundle);
        EXPECT_EQ(SubhowlPreset::make("x")->version(), c.expected);
    }
    Bundle::setMain(nullptr);
}

TEST(SubhowlPreset, ReadersGiveDefaultsForAnEmptyOrNonObjectDictionary) {
    BundleVersion version("7.1");
    // An array, a number and null must behave just like an empty object: neither reader may throw
    // on them.
    for (const json& input : {json::object(), json::array(), json(5), json(nullptr)}) {
        SCOPED_TRACE(input.dump());
        auto fromFile = SubhowlPreset::fromDictionary(input);
        EXPECT_EQ(fromFile->name(), "PresetFromDictionary");
        EXPECT_TRUE(isUUIDText(fromFile->uid()));
        EXPECT_EQ(fromFile->originalUid(), fromFile->uid());
        EXPECT_EQ(fromFile->position(), 0);
        EXPECT_EQ(fromFile->infoText(), "Special Edition Sub Bass preset.");
        EXPECT_EQ(fromFile->modWheelDestination(), ModwheelDestination::vibrato);
        EXPECT_FALSE(fromFile->isUser() || fromFile->isFavorite());
        EXPECT_EQ(fromFile->version(), "7.1");
        EXPECT_TRUE(fromFile->parameterValues().empty());

        // The state reader has defaults of its own: another info text, and "unknown version" even
        // though the bundle version is set to 7.1 here.
        auto fromState = SubhowlPreset::fromStateDictionary(input);
        EXPECT_EQ(fromState->name(), "PresetFromDictionary");
        EXPECT_EQ(fromState->originalUid(), fromState->uid());
        EXPECT_EQ(fromState->infoText(), "Your Preset");
        EXPECT_EQ(fromState->version(), "unknown version");
    }
}

TEST(SubhowlPreset, ReadersTakeWellTypedEntries) {
    // Each value differs from the default of its key, so a reader that skipped a key would be
    // caught.
    json full = {{"uid", "U1"},        {"originalUid", "O1"}, {"name", "Sub"},      {"position", 4},
                 {"infoText", "Info"}, {"modWheelDestination", 1}, {"isUser", true}, {"isFavorite", true},
                 {"version", "3"},     {"parameterValues", {{{"identifier", "subhowlcutoff"}, {"value", 0.5}}}}};
    for (bool state : {false, true}) {
        auto preset = state ? SubhowlPreset::fromStateDictionary(full) : SubhowlPreset::fromDictionary(full);
        SCOPED_TRACE(state ? "state" : "file");
        EXPECT_EQ(preset->uid(), "U1");
        EXPECT_EQ(preset->originalUid(), state ? "O1" : "U1");  // the file reader never reads originalUid
        EXPECT_EQ(preset->name(), "Sub");
        EXPECT_EQ(preset->position(), 4);
        EXPECT_EQ(preset->infoText(), "Info");
        EXPECT_EQ(preset->modWheelDestination(), ModwheelDestination::noDestination);
        EXPECT_TRUE(preset->isUser());
        EXPECT_TRUE(preset->isFavorite());
        EXPECT_EQ(preset->version(), "3");
        EXPECT_EQ(pairsOf(*preset), (std::vector<std::pair<std::string, float>>{{"subhowlcutoff", 0.5f}}));
    }
}

TEST(SubhowlPreset, MistypedEntriesKeepTheirDefaultsOneByOne) {
    // A position is taken only when it is a whole number that fits: 2.0 gives 2 and -3 stays -3,
    // while 2.5, 1e300, 18446744073709551615, true and "3" all leave the default 0.
    struct Case {
        json dictionary;
        std::function<void(const SubhowlPreset&)> check;
    } cases[] = {
        {{{"position", 2.5}}, [](const SubhowlPreset& p) { EXPECT_EQ(p.position(), 0); }},
        {{{"position", 2.0}}, [](const SubhowlPreset& p) { EXPECT_EQ(p.position(), 2); }},
        {{{"position", true}}, [](const SubhowlPreset& p) { EXPECT_EQ(p.position(), 0); }},
        {{{"position", "3"}}, [](const SubhowlPreset& p) { EXPECT_EQ(p.position(), 0); }},
        {{{"position", 1e300}}, [](const SubhowlPreset& p) { EXPECT_EQ(p.position(), 0); }},
        {{{"position", 18446744073709551615ULL}}, [](const SubhowlPreset& p) { EXPECT_EQ(p.position(), 0); }},
        {{{"position", -3}}, [](const SubhowlPreset& p) { EXPECT_EQ(p.position(), -3); }},
        {{{"modWheelDestination", 2}}, [](const SubhowlPreset& p) {
             // Only 0 and 1 name a destination, so 2 leaves the default.
             EXPECT_EQ(p.modWheelDestination(), ModwheelDestination::vibrato);
         }},
        {{{"name", 12}, {"uid", nullptr}}, [](const SubhowlPreset& p) {
             // An unusable uid is replaced by a newly made one, never left empty.
             EXPECT_EQ(p.name(), "PresetFromDictionary");
             EXPECT_TRUE(isUUIDText(p.uid()));
         }},
        {{{"isUser", 1}, {"isFavorite", "true"}}, [](const SubhowlPreset& p) {
             // Flags must be real booleans; neither 1 nor the text "true" counts as true.
             EXPECT_FALSE(p.isUser());
             EXPECT_FALSE(p.isFavorite());
         }},
        // a missing mod-wheel destination does not stop the later keys
        {{{"isUser", true}, {"isFavorite", true}, {"version", "9"}, {"parameterValues", json::array({json::object()})}},
         [](const SubhowlPreset& p) {
             EXPECT_TRUE(p.isUser() && p.isFavorite());
             EXPECT_EQ(p.version(), "9");
             // The empty object still makes a pair, since the file reader fills in a missing
             // identifier or value.
             EXPECT_EQ(p.parameterValues().size(), 1u);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dictionary.dump());
        // The preset is a temporary that lives until the end of this statement, long enough for
        // the check.
        c.check(*SubhowlPreset::fromDictionary(c.dictionary));
    }
}

TEST(SubhowlPreset, ParameterValuesThroughBothReaders) {
    using Pairs = std::vector<std::pair<std::string, float>>;
    // Each row gives one JSON text and what either reader must make of it. The text "-1e2" is -100
    // from state but 0 from a file. The text "1e39", too large for a float, gives 0 in both,
    // whereas the number 1e39 gives 0 from a file and no pair at all from state.
    struct Case {
        const char* values;
        Pairs fromFile;
        Pairs fromState;
    } cases[] = {
        {R"([{"identifier":"a","value":0.25},{"identifier":"b","value":1}])", {{"a", 0.25f}, {"b", 1}}, {{"a", 0.25f}, {"b", 1}}},
        // one element that is not an object drops every pair: the file reader keeps all or none
        {R"([{"identifier":"a","value":0.25},"x"])", {}, {}},
        {R"({"identifier":"a","value":0.25})", {}, {}},
        // missing identifier: an empty identifier from a file, dropped from state
        {R"([{"value":0.5},{"identifier":"b"}])", {{"", 0.5f}, {"b", 0}}, {}},
        // text values: only the state reader parses them, whole and in the C locale
        {R"([{"identifier":"a","value":"0.25"},{"identifier":"b","value":" 0.25"},{"identifier":"c","value":"abc"},
            {"identifier":"d","value":"0.25x"},{"identifier":"e","value":"-1e2"},{"identifier":"f","value":"+0.5"},
            {"identifier":"g","value":"nan"},{"identifier":"h","value":"inf"},{"identifier":"i","value":"1e39"},
            {"identifier":"j","value":"0,5"},{"identifier":"k","value":""}])",
         {{"a", 0}, {"b", 0}, {"c", 0}, {"d", 0}, {"e", 0}, {"f", 0}, {"g", 0}, {"h", 0}, {"i", 0}, {"j", 0}, {"k", 0}},
         {{"a", 0.25f}, {"b", 0}, {"c", 0}, {"d", 0}, {"e", -100}, {"f", 0.5f}, {"g", 0}, {"h", 0}, {"i", 0}, {"j", 0}, {"k", 0}}},
        // numbers that are no finite float, and values of other types
        {R"([{"identifier":"a","value":1e39},{"identifier":"b","value":true},{"identifier":"c","value":null},
            {"identifier":"d","value":[1]},{"identifier":7,"value":1}])",
         {{"a", 0}, {"b", 0}, {"c", 0}, {"d", 0}, {"", 1}}, {}},
        {R"([{"identifier":"a","value":0.1}])", {{"a", 0.1f}}, {{"a", 0.1f}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.values);
        json dictionary = {{"parameterValues", json::parse(c.values)}};
        // The floats can be compared exactly: 0.1 is read as a double and narrowed, which gives
        // the same float as the literal 0.1f.
        EXPECT_EQ(pairsOf(*SubhowlPreset::fromDictionary(dictionary)), c.fromFile);
        EXPECT_EQ(pairsOf(*SubhowlPreset::fromStateDictionary(dictionary)), c.fromState);
    }
}

// Neither true nor "1" is converted to the integer, so both end at vibrato, as an unknown number
// does.
TEST(SubhowlPreset, StateReaderModWheelIsNoDestinationOnlyForTheInteger1) {
    for (auto [value, expected] : std::vector<std::pair<json, ModwheelDestination>>{
             {1, ModwheelDestination::noDestination}, {0, ModwheelDestination::vibrato}, {2, ModwheelDestination::vibrato},
             {true, ModwheelDestination::vibrato}, {"1", ModwheelDestination::vibrato}})
        EXPECT_EQ(SubhowlPreset::fromStateDictionary({{"modWheelDestination", value}})->modWheelDestination(), expected)
            << value.dump();
}

TEST(SubhowlPreset, PresetsFromArraySkipsNonObjects) {
    auto presets = SubhowlPreset::presetsFromArray(json::parse(R"([{"name":"A"}, 5, {"name":"B"}, null, [1]])"));
    // Stops the test when the count is wrong, because the lines below index into the list.
    ASSERT_EQ(presets.size(), 2u);
    EXPECT_EQ(presets[0]->name(), "A");
    EXPECT_EQ(presets[1]->name(), "B");
    // A lone object is not taken as a list of one.
    EXPECT_TRUE(SubhowlPreset::presetsFromArray(json::object()).empty());
}

TEST(SubhowlPreset, EncodesCompactlyAndRoundTrips) {
    BundleVersion version("1.0");
    auto preset = SubhowlPreset::make("Round");
    preset->setPosition(3);
    preset->setModWheelDestination(ModwheelDestination::noDestination);
    preset->setIsUser(true);
    // 0.777 has no exact float form, so it tests whether the value survives the way through text;
    // 5 is exact.
    preset->setParameterValues({ParameterValuePair::make("subhowlvolumeControl", 0.777f),
                                ParameterValuePair::make("subhowlwaveform", 5)});
    std::string text = preset->encodedText();
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
    // Spaced output would put a blank after the colon that follows a key.
    EXPECT_EQ(text.find("\": "), std::string::npos) << text;  // compact
    EXPECT_NE(text.find("\"value\":0.777"), std::string::npos) << text;
    json parsed = json::parse(text);
    // One entry for each stored field, so a field added to or dropped from the encoder shows up
    // here.
    EXPECT_EQ(parsed.size(), 10u);
    EXPECT_EQ(parsed["modWheelDestination"], 1);

    for (auto copy : {SubhowlPreset::decode(parsed), SubhowlPreset::fromStateDictionary(parsed)}) {
        EXPECT_EQ(copy->uid(), preset->uid());
        EXPECT_EQ(copy->originalUid(), preset->originalUid());
        EXPECT_EQ(copy->position(), 3);
        EXPECT_EQ(copy->modWheelDestination(), ModwheelDestination::noDestination);
        EXPECT_EQ(pairsOf(*copy), pairsOf(*preset));
        // Encoding the copy again must give the same text byte for byte, so repeated saves do not
        // let values drift.
        EXPECT_EQ(copy->encodedText(), text);
    }
    // The optional must hold a value before the next line dereferences it.
    ASSERT_TRUE(preset->dictionary());
    EXPECT_EQ(*preset->dictionary(), parsed);
}

// JSON has no form for NaN or infinity. The encoder reports this by throwing, while dictionary()
// turns the same failure into an empty optional, which callers have to check before they use it.
TEST(SubhowlPreset, EncoderRefusesNonFiniteValues) {
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity()}) {
        auto preset = SubhowlPreset::make("Bad");
        preset->setParameterValues({ParameterValuePair::make("subhowlcutoff", bad)});
        EXPECT_THROW(preset->encode(), JSONFields::EncodingError);
        EXPECT_FALSE(preset->dictionary().has_value());
    }
}

TEST(SubhowlPreset, StrictDecoderNeedsEveryKeyWithItsType) {
    auto good = SubhowlPreset::make("Strict")->encode();
    // The untouched encoding must pass first, so that each failure below is due to the one key
    // changed.
    EXPECT_NO_THROW(SubhowlPreset::decode(good));
    // The key is erased from a copy, since changing the object being iterated would invalidate the
    // loop.
    for (const auto& [key, value] : good.items()) {
        json without = good;
        without.erase(key);
        EXPECT_THROW(SubhowlPreset::decode(without), JSONFields::DecodingError) << "without " << key;
    }
    // Values that the lenient readers would replace by a default are errors here, such as 2 for
    // the mod wheel or 0 for a flag. A pair without its value and an array element that is no
    // object fail the whole preset.
    for (auto [key, bad] : std::vector<std::pair<std::string, json>>{
             {"uid", 1}, {"position", 2.5}, {"isUser", 0}, {"modWheelDestination", 2}, {"parameterValues", json::object()},
             {"parameterValues", json::array({{{"identifier", "a"}}})}, {"parameterValues", json::array({5})}}) {
        // Starts from a good copy each time, so mistakes do not add up and hide one another.
        json mistyped = good;
        mistyped[key] = bad;
        EXPECT_THROW(SubhowlPreset::decode(mistyped), JSONFields::DecodingError) << key << " " << bad.dump();
    }
}

TEST(Bank, DefaultsAndCoding) {
    auto bank = Bank::make();
    EXPECT_EQ(bank->name(), "BankA");
    EXPECT_EQ(bank->position(), 0);
    bank->setName("Bass");
    bank->setPosition(2);
    // Both values were moved off their defaults above, so a decoder that ignored its input would
    // fail.
    auto copy = Bank::decode(bank->encode());
    EXPECT_EQ(copy->name(), "Bass");
    EXPECT_EQ(copy->position(), 2);
    // The exact text is predictable because the JSON library's default object type keeps its keys
    // sorted, whatever the order of insertion.
    EXPECT_EQ(bank->encode().dump(), R"({"name":"Bass","position":2})");
    // Each key missing, each key mistyped, and no object at all: a bank is decoded as strictly as
    // a preset, with no defaults filled in.
    for (const char* bad : {R"({"name":"A"})", R"({"position":1})", R"({"name":1,"position":1})",
                            R"({"name":"A","position":"1"})", "[]"})
        EXPECT_THROW(Bank::decode(json::parse(bad)), JSONFields::DecodingError) << bad;
}
