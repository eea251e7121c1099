/*
 * Checks the text the Turtle writer makes for an LV2 bundle, from single numbers and quoted
 * strings up to whole folders. Test units carry a parameter tree made on the spot; the port list
 * is derived from that tree, and a bundle is written from a definition whose factory builds such a
 * unit. The last test hands the written bundle and prebuilt ones to the external validators, and
 * is skipped where those are not installed.
 */
#include "LV2TurtleWriter.h"

#include "AUParameterTree.h"
#include "BuildTreePaths.h"
#include "LV2ParameterPort.h"
#include "TestAudioUnits.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

class UnitWithParameters : public TestAudioUnits::RecorderUnit {
public:
    explicit UnitWithParameters(std::vector<std::shared_ptr<AUParameterNode>> parameters)
        : RecorderUnit(TestAudioUnits::recorderDescription(), 0) {
        setParameterTree(AUParameterTree::createTree(std::move(parameters)));
    }
};

// The identifier ends up as the port's symbol, so a test picks good or bad symbols through it; the
// range is 0 to 1 unless given.
std::shared_ptr<AUParameter> parameter(std::string identifier, float minimum = 0, float maximum = 1,
                                       AudioUnitParameterUnit unit = kAudioUnitParameterUnit_Generic,
                                       std::optional<std::vector<std::string>> names = std::nullopt) {
    return AUParameterTree::createParameter(identifier, identifier + " name", 0, minimum, maximum, unit, std::nullopt,
                                            0, names);
}

}  // namespace

TEST(LV2TurtleWriter, WritesNumbersAsDecimalsInAnyLocale) {
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // a comma locale where one is installed
    const std::vector<std::pair<float, std::string>> cases{
        {0.5f, "0.5"}, {0, "0.0"}, {-24, "-24.0"}, {1e-7f, "1.0e-07"}, {3e20f, "3.0e+20"}, {0.1f, "0.1"}};
    // The shortest digits that read back as the same float are expected: 0.1f gives "0.1", not
    // 0.100000001. Whole numbers and exponent forms keep a decimal point too.
    for (const auto& [value, text] : cases) EXPECT_EQ(LV2TurtleWriter::number(value), text);
    EXPECT_THROW(LV2TurtleWriter::number(NAN), std::invalid_argument);
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(LV2TurtleWriter::quoted("a \"b\"\\\n"), "\"a \\\"b\\\"\\\\\\n\"");
}

TEST(LV2TurtleWriter, PortsFollowTheTreeAndRefuseWhatCannotBeAPort) {
    auto ok = UnitWithParameters({parameter("first", -2, 2), AUParameterTree::createGroup("g", "G", {parameter(
                                      "mode", 0, 2, kAudioUnitParameterUnit_Indexed,
                                      std::vector<std::string>{"a", "b", "c"})})});
    auto ports = LV2ParameterPort::portsOf(ok);
    // The group itself makes no port; only the two parameters do. An assertion, since the lines
    // below index both.
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[0].symbol, "first");
    EXPECT_EQ(ports[0].defaultValue, -2.0f);  // a parameter's value starts at its minimum
    EXPECT_TRUE(ports[1].integer);
    EXPECT_EQ(ports[1].valueStrings.size(), 3u);

    // "midi_in" is spelled like a legal symbol and is refused all the same.
    for (const char* bad : {"2nd", "with space", "dotted.name", "", "midi_in"}) {
        // Built outside the expectation: the tree takes such identifiers, and only portsOf may
        // throw.
        UnitWithParameters unit({parameter(bad)});
        EXPECT_THROW(LV2ParameterPort::portsOf(unit), std::invalid_argument) << bad;
    }
    UnitWithParameters twice({parameter("same"), parameter("same")});
    EXPECT_THROW(LV2ParameterPort::portsOf(twice), std::invalid_argument);
    // The minimum, 1, lies above the maximum, 0.
    UnitWithParameters unordered({parameter("range", 1, 0)});
    EXPECT_THROW(LV2ParameterPort::portsOf(unordered), std::invalid_argument);
}

TEST(LV2TurtleWriter, BundlesPassTheLV2Validator) {
    if (std::system("command -v lv2_validate >/dev/null && command -v sord_validate >/dev/null") != 0)
        GTEST_SKIP() << "lv2_validate or sord_validate is not installed";
    // A unit with every kind of port the writer makes: plain, indexed with names, and on/off.
    const LV2PluginDefinition definition{"urn:test:kinds", "Kinds \"quoted\"", [] {
        return std::make_shared<UnitWithParameters>(std::vector<std::shared_ptr<AUParameterNode>>{
            parameter("plain", -1, 1),
            parameter("mode", 0, 2, kAudioUnitParameterUnit_Indexed, std::vector<std::string>{"a", "b", "c"}),
            parameter("enabled", 0, 1, kAudioUnitParameterUnit_Boolean)});
    },
    // and an interface, declared beside it
    [](const std::shared_ptr<AUAudioUnit>&) { return std::shared_ptr<UIViewController>(); }};
    // The process id keeps test processes running at the same time out of each other's folder.
    const auto folder = std::filesystem::temp_directory_path() / ("lv2-writer-" + std::to_string(getpid()));
    LV2TurtleWriter(definition, "kinds.so").writeBundle(folder);
    std::vector<std::string> bundles{folder.string()};
    bundles.emplace_back(SX_TEST_SYNTH_BUNDLE);
#ifdef SX_SUBHOWL_BUNDLE
    bundles.emplace_back(SX_SUBHOWL_BUNDLE);
#endif
    for (const std::string& bundle : bundles) {
        // Changing folder first lets the shell expand *.ttl inside the bundle; the quotes allow
        // spaces in its path.
        const std::string command = "cd '" + bundle + "' && lv2_validate *.ttl >/dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << "run: " << command;
    }
    std::filesystem::remove_all(folder);
}
