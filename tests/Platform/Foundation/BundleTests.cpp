/*
 * Checks bundle lookup and localized texts against small directory trees written below a fresh
 * temporary folder. Each test writes the Info.json or strings files it needs, opens the folders as
 * bundles and asks them by identifier, resource name or text key. The main bundle and the
 * registered bundles are shared by the whole process, so the teardown clears both before it
 * deletes the tree they point into.
 */
#include "Bundle.h"
#include "NSLocalizedString.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

class BundleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so the pattern has to be a mutable string and root is
        // taken from it only after the call.
        std::string pattern = (std::filesystem::temp_directory_path() / "bundles-XXXXXX").string();
        ASSERT_TRUE(::mkdtemp(pattern.data()));
        root = pattern;
    }
    void TearDown() override {
        Bundle::setMain(nullptr);
        Bundle::unregisterAll();
        std::filesystem::remove_all(root);
    }
    void write(const std::filesystem::path& file, const std::string& text) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }
    std::filesystem::path root;
};

}  // namespace

TEST_F(BundleTest, FindsBundlesByIdentifierBelowTheMainBundle) {
    write(root / "app" / "Info.json", R"({"CFBundleIdentifier": "org.subhowl.app", "CFBundleShortVersionString": "1.2"})");
    write(root / "app" / "Assets" / "Info.json", R"({"CFBundleIdentifier": "org.subhowl.assets"})");
    write(root / "app" / "Assets" / "Sounds" / "tuned waves" / "B.wav", "");
    write(root / "app" / "Assets" / "Sounds" / "tuned waves" / "A.wav", "");
    write(root / "app" / "Assets" / "Sounds" / "tuned waves" / "notes.txt", "");
    Bundle::setMain(Bundle::atPath(root / "app"));

    EXPECT_EQ(Bundle::main()->objectForInfoDictionaryKey("CFBundleShortVersionString"), "1.2");
    EXPECT_EQ(Bundle::withIdentifier("org.subhowl.app"), Bundle::main());
    auto assets = Bundle::withIdentifier("org.subhowl.assets");
    ASSERT_TRUE(assets);
    EXPECT_EQ(assets->bundlePath(), root / "app" / "Assets");
    // B.wav was written before A.wav, so the expected order is by name and not by creation;
    // notes.txt drops out by its extension. The folder is given with a trailing slash here and
    // without one below, and both forms must work.
    const auto waves = assets->urls("wav", "Sounds/tuned waves/");
    ASSERT_EQ(waves.size(), 2u);
    EXPECT_EQ(waves[0].lastPathComponent(), "A.wav");
    EXPECT_EQ(waves[1].lastPathComponent(), "B.wav");
    EXPECT_TRUE(assets->url("B", "wav", "Sounds/tuned waves"));
    EXPECT_FALSE(assets->url("C", "wav", "Sounds/tuned waves"));
    EXPECT_FALSE(Bundle::withIdentifier("org.subhowl.none"));

    // A registered bundle is found first; a dictionary set in a test replaces the file's.
    auto registered = std::make_shared<Bundle>(root / "elsewhere", nlohmann::json{{"CFBundleIdentifier", "org.subhowl.assets"}});
    Bundle::registerBundle(registered);
    EXPECT_EQ(Bundle::withIdentifier("org.subhowl.assets"), registered);
    // Info.json is still on disk with version 1.2; once the dictionary is set to none, the bundle
    // must not fall back to the file.
    Bundle::main()->setInfoDictionary(std::nullopt);
    EXPECT_FALSE(Bundle::main()->objectForInfoDictionaryKey("CFBundleShortVersionString"));
}

TEST_F(BundleTest, MissingOrMalformedDictionaryIsNone) {
    write(root / "broken" / "Info.json", "[1, 2");
    // A folder with an unreadable dictionary is still a bundle, only without a dictionary; a
    // folder that does not exist gives no bundle at all.
    EXPECT_FALSE(Bundle::atPath(root / "broken")->infoDictionary());
    EXPECT_FALSE(Bundle::atPath(root / "nothing"));
    std::filesystem::create_directories(root / "empty");
    EXPECT_FALSE(Bundle::atPath(root / "empty")->bundleIdentifier());
}

TEST_F(BundleTest, LocalizedTextsComeFromTheTableWithTheKeyAsFallback) {
    write(root / "app" / "Localizable.strings.json", R"({"Important": "Wichtig", "Broken": 3})");
    write(root / "app" / "Other.strings.json", R"(["not", "an", "object"])");
    Bundle::setMain(Bundle::atPath(root / "app"));
    struct Case {
        std::string key, value, table, expected;
    };
    // An empty table name means Localizable. A key that yields no text falls back to the value, or
    // to the key itself when the value is empty. The number 3 under "Broken", a table that is an
    // array and a table without a file all count as yielding no text.
    for (const auto& c : std::vector<Case>{{"Important", "", "", "Wichtig"},
                                           {"Don't Sleep Mode", "", "", "Don't Sleep Mode"},
                                           {"Don't Sleep Mode", "Fallback", "", "Fallback"},
                                           {"Broken", "", "", "Broken"},
                                           {"Important", "", "Other", "Important"},
                                           {"Important", "", "Missing", "Important"}})
        EXPECT_EQ(Bundle::main()->localizedString(c.key, c.value, c.table), c.expected) << c.key << " in " << c.table;
    EXPECT_EQ(NSLocalizedString("Important", "Alert Title"), "Wichtig");
    // Built directly, since atPath returns null for a folder that does not exist.
    Bundle::setMain(std::make_shared<Bundle>(root / "none"));
    EXPECT_EQ(NSLocalizedString("Important"), "Important");
}
