// The bundle's Turtle files are made on the builder's machine: they list the bundle's factory presets, whatever
// preset list the builder keeps in their own home, and the generator leaves that home as it was.
#include "BuildTreePaths.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#ifdef SX_SUBHOWL_TURTLE_GENERATOR

namespace {

namespace fs = std::filesystem;

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every file below a folder with its content.
std::map<std::string, std::string> contentsBelow(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        files[fs::relative(entry.path(), folder).string()] = entry.is_regular_file() ? readText(entry.path()) : "/";
    return files;
}

// The presets' labels in a presets.ttl, in order.
std::vector<std::string> presetLabels(const std::string& turtle) {
    std::vector<std::string> labels;
    const std::string key = "rdfs:label \"";
    for (auto at = turtle.find(key); at != std::string::npos; at = turtle.find(key, at + 1)) {
        const auto start = at + key.size();
        labels.push_back(turtle.substr(start, turtle.find('"', start) - start));
    }
    return labels;
}

TEST(SubhowlBundleTurtle, ListsTheFactoryPresetsOnlyAndWritesNothingIntoTheBuildersHome) {
    const fs::path root = fs::temp_directory_path() / ("turtle-home-" + std::to_string(::getpid()));
    const fs::path home = root / "home", bundle = root / "bundle";
    fs::remove_all(root);
    const auto factory = nlohmann::json::parse(readText(fs::path(SX_RESOURCES_DIR) / "subSubhowl.json"));
    ASSERT_TRUE(factory.is_array());
    ASSERT_FALSE(factory.empty());

    // The builder's own list: the factory presets and one they imported.
    auto own = factory;
    own.push_back({{"uid", "C0FFEE00-0000-4000-8000-000000000001"}, {"name", "Junk Import"}, {"position", own.size()}});
    const fs::path shared = home / ".local/share/subhowl/Shared/group.org.subhowl.shared";
    fs::create_directories(shared);
    std::ofstream(shared / "subSubhowl.json") << own.dump();
    std::ofstream(shared / "settings.json") << R"({"firstRun": false})";
    const auto before = contentsBelow(home);

    const std::string command = "env -i HOME='" + home.string() + "' PATH=/usr/bin:/bin SX_MAIN_BUNDLE='" +
                                std::string(SX_RESOURCES_DIR) + "' SX_BUNDLE_PATH='" + std::string(SX_ASSETS_DIR) +
                                "' '" + std::string(SX_SUBHOWL_TURTLE_GENERATOR) + "' '" + bundle.string() +
                                "' Subhowl_AU.so > '" + (root / "generator.log").string() + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << readText(root / "generator.log");

    std::vector<std::string> expected;
    for (const auto& preset : factory) expected.push_back(preset["name"]);
    auto labels = presetLabels(readText(bundle / "presets.ttl"));
    std::sort(labels.begin(), labels.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(labels, expected);
    EXPECT_EQ(contentsBelow(home), before);
    fs::remove_all(root);
}

}  // namespace

#endif
