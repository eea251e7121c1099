#pragma once

// An LV2 folder of a test's own: LV2_PATH points at it (and only at it) for the folder's life, so the machine's
// other plug-ins never change a result; and a home of its own for what the plug-ins hosted meanwhile keep (their
// files, under the caches). Bundles are linked in from the installed fixture packages (lv2-examples,
// mda-lv2) or from the fixture plug-ins this build makes, or copied, to be changed, or moved in and out whole, to
// arrive and leave while something watches.

#include "BuildTreePaths.h"
#include "LV2SearchPath.h"
#include "TemporaryHome.h"
#include "process/TestProcessHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <unistd.h>

class LV2TestFolder {
public:
    LV2TestFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "lv2-test-XXXXXX").string();
        path_ = mkdtemp(pattern.data()) ? pattern : std::string();
        if (const char* old = std::getenv("LV2_PATH")) previous_ = old;
        setenv("LV2_PATH", path_.c_str(), 1);
    }
    ~LV2TestFolder() {
        if (previous_)
            setenv("LV2_PATH", previous_->c_str(), 1);
        else
            unsetenv("LV2_PATH");
        std::error_code error;
        std::filesystem::remove_all(path_, error);
        if (!staging_.empty()) std::filesystem::remove_all(staging_, error);
    }
    LV2TestFolder(const LV2TestFolder&) = delete;
    LV2TestFolder& operator=(const LV2TestFolder&) = delete;

    const std::string& path() const { return path_; }

    // Where the machine has the installed bundle ("eg-amp.lv2"); empty (and a failure) when it has none.
    static std::filesystem::path installed(const std::string& bundle) {
        for (const auto& folder : LV2SearchPath::defaultFolders()) {
            std::filesystem::path candidate = std::filesystem::path(folder) / bundle;
            std::error_code error;
            if (std::filesystem::is_directory(candidate, error)) return candidate;
        }
        ADD_FAILURE() << bundle << " is not installed (scripts/install-deps.sh installs lv2-examples and mda-lv2)";
        return {};
    }

    void link(const std::string& bundle) { linkFrom(installed(bundle), bundle); }
    // One of the fixture plug-ins this build makes ("worker-hand-over.lv2"); the path of its library.
    std::filesystem::path linkBuilt(const std::string& bundle) {
        const auto built = std::filesystem::path(SX_LV2_HOST_FIXTURES) / bundle;
        linkFrom(built, bundle);
        return built / (bundle.substr(0, bundle.rfind('.')) + ".so");
    }
    // A copy of the bundle under its own name (or another).
    std::filesystem::path copy(const std::string& bundle, const std::string& as = {}) {
        const auto to = std::filesystem::path(path_) / (as.empty() ? bundle : as);
        std::error_code error;
        std::filesystem::copy(installed(bundle), to, std::filesystem::copy_options::recursive, error);
        EXPECT_FALSE(error) << error.message();
        return to;
    }

    // A copy of the bundle installed the way an installer does it: copied whole beside the folder, then moved in
    // by one rename, so that whoever watches the folder sees it arrive in one step.
    std::filesystem::path moveIn(const std::string& bundle) {
        const auto staged = staging() / bundle, to = std::filesystem::path(path_) / bundle;
        std::error_code error;
        std::filesystem::copy(installed(bundle), staged, std::filesystem::copy_options::recursive, error);
        EXPECT_FALSE(error) << error.message();
        std::filesystem::rename(staged, to, error);
        EXPECT_FALSE(error) << error.message();
        return to;
    }
    // Takes the bundle away in one rename. It is kept beside the folder until the folder goes: a watch that follows
    // it there sees nothing more of it.
    void moveOut(const std::string& bundle) {
        const auto gone = staging() / (bundle + ".gone" + std::to_string(++gone_));
        std::error_code error;
        std::filesystem::rename(std::filesystem::path(path_) / bundle, gone, error);
        EXPECT_FALSE(error) << error.message();
    }

    static std::string read(const std::filesystem::path& file) {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static void write(const std::filesystem::path& file, const std::string& text) { std::ofstream(file) << text; }

private:
    void linkFrom(const std::filesystem::path& bundle, const std::string& name) {
        std::error_code error;
        std::filesystem::create_directory_symlink(bundle, std::filesystem::path(path_) / name, error);
        EXPECT_FALSE(error) << error.message();
    }

    // Beside the folder, on its file system: a rename from here is one step.
    std::filesystem::path staging() {
        if (staging_.empty()) {
            std::string pattern = (std::filesystem::temp_directory_path() / "lv2-staging-XXXXXX").string();
            if (mkdtemp(pattern.data())) staging_ = pattern;
            EXPECT_FALSE(staging_.empty()) << "no staging folder";
        }
        return staging_;
    }

    std::string path_;
    std::filesystem::path staging_;
    int gone_ = 0;
    std::optional<std::string> previous_;
    TemporaryHome home_{"lv2-test-home"};
};

// Points LV2_PATH at an empty folder for a whole test program: plug-ins installed on the machine are never
// listed unless a test puts them in a folder of its own. A program a test started (a death test's child, which ends
// without tearing anything down) keeps the folder it was given.
class LV2EmptyFolderEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (!TestProcessHome::startedByATest() || !std::getenv("LV2_PATH")) folder_.emplace();
    }
    void TearDown() override { folder_.reset(); }

private:
    std::optional<LV2TestFolder> folder_;
};
