/*
 * Checks how a hardware identifier becomes a model name, and how the identifier is read out of the
 * raw machine field. The tests put a field of their own in place of the system's, then ask for the
 * current device's name, so the whole path from bytes to name runs. That replacement is shared
 * static state, cleared after each test. An identifier without a row comes back unchanged, which
 * several tests rely on.
 */
#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <set>
#include <string>

#include "UIDevice.h"
#include "UIDeviceModelName.h"

namespace {

class UIDeviceModelNameTests : public ::testing::Test {
protected:
    // Without this, the last test would get an earlier test's identifier instead of the system's.
    void TearDown() override { UIDeviceModelName::setMachineFieldForTesting(std::nullopt); }
    static std::string modelOf(const std::string& identifier) {
        UIDeviceModelName::setMachineFieldForTesting(UIDeviceModelName::machineField(identifier));
        return UIDeviceModelName::modelName(UIDevice::current());
    }
};

TEST_F(UIDeviceModelNameTests, IdentifiersGiveTheirRowsName) {
    const std::pair<const char*, const char*> cases[] = {
        {"iPhone10,3", "iPhone X"},   {"iPhone10,6", "iPhone X"},      {"iPhone11,2", "iPhone XS"},
        {"iPad6,11", "iPad 5"},       {"iPad5,1", "iPad Mini 4"},      {"iPad5,3", "iPad Air 2"},
        {"AudioAccessory1,1", "HomePod"}, {"iPod5,1", "iPod Touch 5"}, {"iPad3,4", "iPad 4"},
        {"iPhone9,3", "iPhone 7"},    {"iPhone8,1", "iPhone 6s"},      {"iPhone10,4", "iPhone 8"},
        {"iPad7,2", "iPad Pro (12.9-inch) (2nd generation)"}, {"iPad6,8", "iPad Pro 12.9 Inch"},
        {"AppleTV6,2", "Apple TV 4K"},
        // Not in the table: returned as they are, compared exactly.
        {"iPad6,1", "iPad6,1"},       {"iphone10,3", "iphone10,3"},    {"x86_64", "x86_64"},  {"", ""},
    };
    for (const auto& [identifier, name] : cases) EXPECT_EQ(modelOf(identifier), name) << identifier;
}

TEST_F(UIDeviceModelNameTests, TheTableHasFortyNames) {
    // Every identifier the table holds, by family and number; each row's name once.
    std::set<std::string> names;
    for (const char* family : {"iPod", "iPhone", "iPad", "AppleTV", "AudioAccessory"})
        for (int major = 1; major <= 12; ++major)
            for (int minor = 1; minor <= 12; ++minor) {
                const std::string identifier = std::string(family) + std::to_string(major) + "," + std::to_string(minor);
                const std::string name = UIDeviceModelName::name(identifier);
                // An unchanged result means no row. The set folds identifiers that share a name:
                // iPhone10,3 and iPhone10,6 add "iPhone X" once.
                if (name != identifier) names.insert(name);
            }
    EXPECT_EQ(names.size(), 40u);
}

TEST_F(UIDeviceModelNameTests, ZeroBytesOfTheMachineFieldAreSkipped) {
    UIDeviceModelName::MachineField field{};
    // The zeros at 3, 7 and 8 lie between characters, so a reader stopping at the first zero would
    // give just "iPh".
    const char bytes[] = {'i', 'P', 'h', 0, 'o', 'n', 'e', 0, 0, '1', '0', ',', '3'};
    std::copy(std::begin(bytes), std::end(bytes), field.begin());
    field[255] = 'x';  // the last byte counts too
    EXPECT_EQ(UIDeviceModelName::identifier(field), "iPhone10,3x");
    // With the trailing x gone the field reads iPhone10,3, which has a row.
    field[255] = 0;
    UIDeviceModelName::setMachineFieldForTesting(field);
    EXPECT_EQ(UIDeviceModelName::modelName(UIDevice::current()), "iPhone X");
}

// Holds where the machine string has no row, as with x86_64.
TEST_F(UIDeviceModelNameTests, ThisMachineNamesItsArchitecture) {
    utsname system{};
    ASSERT_EQ(uname(&system), 0);
    EXPECT_EQ(UIDeviceModelName::modelName(UIDevice::current()), system.machine);
}

}  // namespace
