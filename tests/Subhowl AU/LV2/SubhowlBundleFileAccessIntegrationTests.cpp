// The instrument's bundle opens no file outside itself and the user's folders, also when its preset list and
// waves are missing (where a fallback would look elsewhere) and when it is reached through a symbolic link.
// A host process of its own lives through the bundle's whole life with a library preloaded that logs every
// path the process opens, found or not; each path must lie in the bundle's real folder, in the home folder
// the test gives it, or in a system folder libraries read on their own.
#include "BuildTreePaths.h"
#include "SubhowlBundleCopy.h"
#include "SubhowlURI.h"
#include "WaitFor.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Folders the process may open anything in besides the bundle and the home folder: what the C library, the
// dynamic libraries and the kernel's own file systems read for themselves.
const std::vector<fs::path> kSystemFolders = {"/etc", "/usr", "/lib", "/lib64", "/lib32", "/libx32",
                                              "/proc", "/sys", "/dev", "/run"};

bool inside(const fs::path& path, const fs::path& folder) {
    auto [f, p] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return f == folder.end() || (f->empty() && std::next(f) == folder.end());
}

// The path with every symbolic link of the part that exists resolved, as the kernel would follow it.
fs::path resolved(const fs::path& path) {
    std::error_code error;
    auto real = fs::weakly_canonical(path, error);
    return error ? path.lexically_normal() : real;
}

// A temporary folder of the test's: the home folder the host is given, the open log, the host's console.
class Scratch {
public:
    Scratch() {
        static std::atomic<int> serial{0};
        root_ = fs::temp_directory_path() /
                ("subhowl-file-access-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
        fs::create_directories(home());
    }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    const fs::path& root() const { return root_; }
    fs::path home() const { return root_ / "home"; }
    fs::path log() const { return root_ / "opened.log"; }
    fs::path console() const { return root_ / "console.txt"; }

private:
    fs::path root_;
};

// The lifecycle host run on `bundlePath` under the open log, with the scratch's home as the user's; its exit
// status (nullopt: it did not end in time, -1: ended by a signal).
std::optional<int> runHost(const Scratch& scratch, const std::string& bundlePath) {
    std::map<std::string, std::string> variables;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (const auto eq = entry.find('='); eq != std::string::npos)
            variables[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    // Folders named by the environment would point the plug-in elsewhere on purpose; the test is about where
    // it looks on its own.
    for (const char* name : {"SX_MAIN_BUNDLE", "SX_BUNDLE_PATH", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                             "XDG_CACHE_HOME", "XDG_STATE_HOME", "LV2_PATH"})
        variables.erase(name);
    variables["HOME"] = scratch.home().string();
    variables["LD_PRELOAD"] = SX_OPENED_FILES_LOG_LIBRARY;
    variables["SX_OPENED_FILES_LOG"] = scratch.log().string();
    // A sanitized host refuses to start with a library loaded ahead of the sanitizer's runtime.
    variables["ASAN_OPTIONS"] += ":verify_asan_link_order=0";
    std::vector<std::string> entries;
    for (const auto& [name, value] : variables) entries.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);

    std::string program = SX_BUNDLE_LIFECYCLE_HOST, bundle = bundlePath, uri = kSubhowlURI;
    char* argv[] = {program.data(), bundle.data(), uri.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, scratch.console().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const bool spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!spawned) return std::nullopt;

    std::optional<int> status;
    waitFor([&] {
        int raw = 0;
        if (waitpid(pid, &raw, WNOHANG) != pid) return false;
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        return true;
    }, 60s);
    if (!status) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    return status;
}

std::string textOf(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Case {
    const char* name;
    SubhowlBundleCopy::Makeup makeup;
    bool bundleAsLink = false;  // the host is given a symbolic link to the bundle's folder
};

const Case kCases[] = {
    {"whole bundle", {.waves = {{"01 Tone NOTE 36.wav", SubhowlBundleCopy::tone(65.41)}}}},
    {"no preset list, no waves", {.factoryList = false, .assets = false, .waves = {}}},
    {"library linked",
     {.libraryAsLink = true, .waves = {{"01 Tone NOTE 36.wav", SubhowlBundleCopy::tone(65.41)}}}},
    {"library linked, no preset list, no waves",
     {.factoryList = false, .libraryAsLink = true, .assets = false, .waves = {}}},
    {"bundle folder linked, no preset list, no waves", {.factoryList = false, .assets = false, .waves = {}}, true},
};

}  // namespace

TEST(SubhowlBundleFileAccess, OpensNothingOutsideTheBundleTheUsersFoldersAndTheSystemsOwn) {
    for (const auto& test : kCases) {
        SCOPED_TRACE(test.name);
        SubhowlBundleCopy copy(test.makeup);
        Scratch scratch;
        std::string hostPath = copy.bundlePath();
        if (test.bundleAsLink) {
            fs::create_symlink(copy.bundle(), scratch.root() / "linked.lv2");
            hostPath = (scratch.root() / "linked.lv2").string() + "/";
        }

        const auto status = runHost(scratch, hostPath);
        ASSERT_EQ(status, 0) << (status ? "" : "the host did not end within a minute:\n") << textOf(scratch.console());

        const fs::path bundle = resolved(copy.bundle()), home = resolved(scratch.home());
        std::vector<fs::path> allowed = kSystemFolders;
        allowed.push_back(bundle);
        allowed.push_back(home);
        std::istringstream log(textOf(scratch.log()));
        std::size_t inBundle = 0;
        std::string outside;
        for (std::string line; std::getline(log, line);) {
            const fs::path real = resolved(line), named = fs::path(line).lexically_normal();
            if (inside(real, bundle)) ++inBundle;
            // The kernel's own files (/proc/self/fd/…) resolve to no folder; they count by the name opened.
            const bool systems = std::ranges::any_of(kSystemFolders, [&](const auto& f) { return inside(named, f); });
            if (!systems && std::ranges::none_of(allowed, [&](const auto& folder) { return inside(real, folder); }))
                outside += "\n  " + line + (real != fs::path(line) ? " (" + real.string() + ")" : "");
        }
        // The log holds the bundle's own files (the host's reading of its description at least): it recorded.
        EXPECT_GT(inBundle, 0u) << "nothing logged in " << bundle;
        EXPECT_TRUE(outside.empty()) << "opened outside the bundle " << bundle << " and the home folder " << home
                                     << ":" << outside;
    }
}
